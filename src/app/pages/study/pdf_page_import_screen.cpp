/*
 * Runs the page selection and the import on top of the grid and the thumbnail queue. The set of
 * selected pages and the importing flag are the state that matters: the toggles and submitAsync()
 * change them, then _refresh() brings the widgets in line. While an import runs, selection and
 * cancelling are blocked. However the screen closes, the thumbnails are stopped, so renders still
 * queued end without work.
 */
#include "pages/study/pdf_page_import_screen.h"

#include "folira/pdfium/pdf_document.h"
#include "pages/study/pdf_page_import_grid.h"
#include "pages/study/pdf_page_import_thumbnails.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The thumbnails are built from the member _document, because the parameter has already been moved
// from. They must live in a shared_ptr, as their queued jobs take shared ownership of them.
PdfPageImportScreen::PdfPageImportScreen(QWidget* parent, std::shared_ptr<PdfDocument> document,
                                         const QString& fileName, ImportAction onImport)
    : QDialog(parent),
      _document(std::move(document)),
      _onImport(std::move(onImport)),
      _thumbnails(std::make_shared<PdfPageImportThumbnails>(_document)) {
  setObjectName(QStringLiteral("pdf_page_import_screen"));
  // A window of its own: the pane's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDark(parent->palette()));
  setWindowTitle(QStringLiteral("导入页面"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 0, 12, 0);
  _cancel = new QPushButton(QStringLiteral("取消"), this);
  _cancel->setObjectName(QStringLiteral("pdf_page_import_cancel"));
  _cancel->setFlat(true);
  auto* name = new QLabel(this);
  name->setObjectName(QStringLiteral("pdf_page_import_file_name"));
  name->setFixedWidth(110);
  name->setAlignment(Qt::AlignCenter);
  // Shortens a long name to the label's 110 pixels; the tooltip keeps the full one.
  name->setText(name->fontMetrics().elidedText(fileName, Qt::ElideRight, 110));
  name->setToolTip(fileName);
  _selectAll = new QPushButton(QStringLiteral("全选"), this);
  _selectAll->setObjectName(QStringLiteral("pdf_page_import_select_all"));
  _selectAll->setFlat(true);
  _import = new QPushButton(this);
  _import->setObjectName(QStringLiteral("pdf_page_import_submit"));
  _import->setStyleSheet(QStringLiteral(
      "QPushButton { background: #3978C6; color: white; border: none; border-radius: 6px; padding: 6px 14px; }"
      "QPushButton:disabled { background: #A9C1E2; }"));
  header->addWidget(_cancel);
  header->addStretch();
  header->addWidget(name);
  header->addStretch();
  header->addWidget(_selectAll);
  header->addWidget(_import);
  column->addLayout(header);
  _progress = new QProgressBar(this);
  _progress->setObjectName(QStringLiteral("pdf_page_import_progress"));
  // An empty range makes Qt show a busy bar, as the import reports no progress.
  _progress->setRange(0, 0);
  _progress->setFixedHeight(3);
  _progress->setTextVisible(false);
  column->addWidget(_progress);
  _error = new QLabel(this);
  _error->setObjectName(QStringLiteral("pdf_page_import_error"));
  _error->setStyleSheet(QStringLiteral("color: #D32F2F; padding: 0 16px;"));
  _error->setWordWrap(true);
  column->addWidget(_error);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("pdf_page_import_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The grid refers to _selected itself, so togglePage() and toggleAll() need no separate update
  // of the grid's selection.
  _grid = new PdfPageImportGrid(scroll, _thumbnails, int(_document->pages().size()), _selected,
                                [this](int page) { togglePage(page); });
  scroll->setWidget(_grid);
  column->addWidget(scroll, 1);
  connect(_cancel, &QPushButton::clicked, this, &PdfPageImportScreen::reject);
  connect(_selectAll, &QPushButton::clicked, this, &PdfPageImportScreen::toggleAll);
  connect(_import, &QPushButton::clicked, this,
          [this] { tk::detach(submitAsync(), QStringLiteral("importing PDF pages")); });
  // Needs all the widgets above to exist, and gives the import button its first text.
  _refresh();
}

// Covers a screen destroyed without passing through done(); stopping twice does no harm.
PdfPageImportScreen::~PdfPageImportScreen() { _thumbnails->stop(); }

void PdfPageImportScreen::togglePage(int pageNumber) {
  if (_importing) return;
  // erase() returns 0 when the page was not selected, and then it is added.
  if (!_selected.erase(pageNumber)) _selected.insert(pageNumber);
  _refresh();
}

void PdfPageImportScreen::toggleAll() {
  if (_importing) return;
  const int count = int(_document->pages().size());
  // Only a full selection is cleared: with 3 of 10 pages chosen, the result is all 10.
  if (int(_selected.size()) == count) {
    _selected.clear();
  } else {
    for (int page = 1; page <= count; ++page) _selected.insert(page);
  }
  _refresh();
}

QCoro::Task<void> PdfPageImportScreen::submitAsync() {
  if (!canImport()) co_return;
  QPointer<PdfPageImportScreen> self(this);
  // Set before the first wait, so a second click finds canImport() false and starts no second
  // import.
  _importing = true;
  _error->clear();
  _refresh();
  // The set iterates in ascending order, which gives the action its sorted page numbers. A failure
  // comes back as an outcome instead of being thrown here.
  auto outcome = co_await tk::awaitOutcome(_onImport(std::vector<int>(_selected.begin(), _selected.end())));
  // The screen may have been destroyed during the wait; no member may be touched before this
  // check.
  if (!self) co_return;
  _importing = false;
  if (outcome) {
    accept();
    co_return;
  }
  // The text has to be set before _refresh(), which shows the error label only when it has text.
  // The selection is kept, so the user can try again.
  _error->setText(QStringLiteral("导入失败：") + StackTrace::message(outcome.error()));
  _refresh();
}

QString PdfPageImportScreen::errorText() const { return _error->text(); }

QString PdfPageImportScreen::importButtonText() const { return _import->text(); }

bool PdfPageImportScreen::canImport() const { return !_importing && !_selected.empty(); }

// Escape and the window's close button also arrive here in a QDialog, so they are refused during
// an import as well.
void PdfPageImportScreen::reject() {
  if (!_importing) QDialog::reject();
}

// Both accept() and reject() end here, which makes it the one place to stop the renders on a
// normal close.
void PdfPageImportScreen::done(int result) {
  _thumbnails->stop();
  QDialog::done(result);
}

// Derives every widget's state from _importing, _selected and the error text, so it must run after
// each change to them.
void PdfPageImportScreen::_refresh() {
  _cancel->setEnabled(!_importing);
  _selectAll->setEnabled(!_importing);
  _import->setText(_importing ? QStringLiteral("正在导入…")
                              : QStringLiteral("导入（%1）").arg(_selected.size()));
  _import->setEnabled(canImport());
  _progress->setVisible(_importing);
  _error->setVisible(!_error->text().isEmpty());
  _grid->setInteractive(!_importing);
  _grid->update();
}
