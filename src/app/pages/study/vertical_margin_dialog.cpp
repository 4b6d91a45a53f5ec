/*
 * Lets the user set the blank space above and below a page and choose whether it applies to that
 * page or the whole document. The constructor clamps the starting margins, and buildContent()
 * later creates the canvas and the scope buttons for the page it is given. From then on the canvas
 * writes each dragged margin back into the dialog, and the buttons write the scope. answer()
 * gathers these fields once the dialog is accepted, which is what askAsync() hands to its caller.
 */
#include "pages/study/vertical_margin_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/page_expansion_dialog_geometry.h"
#include "pages/study/vertical_margin_dialog_canvas.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

VerticalMarginDialog::VerticalMarginDialog(QWidget* parent, std::shared_ptr<PdfViewerController> viewer,
                                           qint64 initialTop, qint64 initialBottom, Loader loader)
    : PageExpansionDialogFrame(parent, QStringLiteral("上下留白扩展"), std::move(viewer), std::move(loader),
                               FailureLook::plainText, true),
      _top(page_expansion_geometry::clampedExpansion(initialTop)),
      _bottom(page_expansion_geometry::clampedExpansion(initialBottom)) {
  setObjectName(QStringLiteral("vertical_margin_dialog"));
}

QWidget* VerticalMarginDialog::buildContent(const PageExpansionPreviewPage& page) {
  _pageKey = page.pageKey;
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 12);
  // The canvas keeps its own copies of both margins, so this callback is what keeps _top and
  // _bottom current for answer().
  _canvas = new VerticalMarginDialogCanvas(content, page, _top, _bottom, [this](int top, int bottom) {
    _top = top;
    _bottom = bottom;
  });
  column->addWidget(_canvas, 1);
  column->addWidget(_scopeBar(content), 0, Qt::AlignHCenter);
  return content;
}

QWidget* VerticalMarginDialog::_scopeBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("vertical_margin_scope_bar"));
  bar->setStyleSheet(QStringLiteral("#vertical_margin_scope_bar { background: #F2F3F5; border-radius: 18px; }"
                                    "QRadioButton { color: #303133; padding: 4px 10px; }"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 6, 12, 6);
  _currentPage = new QRadioButton(QStringLiteral("应用于当前页"), bar);
  _currentPage->setObjectName(QStringLiteral("vertical_margin_scope_current"));
  _wholeDocument = new QRadioButton(QStringLiteral("应用于整个文档"), bar);
  _wholeDocument->setObjectName(QStringLiteral("vertical_margin_scope_whole"));
  auto* group = new QButtonGroup(bar);
  group->addButton(_currentPage);
  group->addButton(_wholeDocument);
  row->addWidget(_currentPage);
  row->addWidget(_wholeDocument);
  // Checking one button unchecks the other through the group, so each change emits toggled twice;
  // only the button turning on may set the scope.
  connect(_currentPage, &QRadioButton::toggled, this, [this](bool on) {
    if (on) _scope = Scope::currentPage;
  });
  connect(_wholeDocument, &QRadioButton::toggled, this, [this](bool on) {
    if (on) _scope = Scope::wholeDocument;
  });
  // A scope chosen before the bar existed is stored only in _scope; this call shows it on the
  // buttons.
  setScope(_scope);
  return bar;
}

// Works before and after the content is built: without buttons it only stores the scope, and with
// them it also checks the matching one, whose handler stores the same value again.
void VerticalMarginDialog::setScope(Scope scope) {
  _scope = scope;
  if (_currentPage) (scope == Scope::currentPage ? _currentPage : _wholeDocument)->setChecked(true);
}

// Gives nothing unless the dialog was accepted and its page is loaded, since _pageKey is filled
// only in buildContent().
std::optional<VerticalMarginDialog::Result> VerticalMarginDialog::answer() const {
  if (result() != QDialog::Accepted || !isLoaded()) return std::nullopt;
  return Result{.pageKey = _pageKey, .top = _top, .bottom = _bottom, .scope = _scope};
}

QCoro::Task<std::optional<VerticalMarginDialog::Result>> VerticalMarginDialog::askAsync(VerticalMarginDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &VerticalMarginDialog::answer);
}
