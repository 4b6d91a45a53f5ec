/*
 * Builds its widgets once in the constructor and afterwards only updates them in _rebuild.
 * Progress, stage and cancelling state each have a subscription that ends there, and _rebuild
 * reads all three afresh, so it does not matter which one changed or in what order. Values holds
 * references, so the caller's observables must outlive the dialog. The cancel button changes
 * nothing itself: it calls the caller's function, and the dialog shows the cancelling state once
 * isCancelling turns true.
 */
#include "pages/study/pdf_export_progress_dialog.h"

#include "pages/home/home_icon.h"
#include "pages/study/pdf_export_colors.h"
#include "pages/study/pdf_export_spinner.h"
#include "pages/widgets/icon_glyph.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr char32_t progressExportIcon = 0xE2C6;
constexpr char32_t progressDocumentIcon = 0xE873;
constexpr char32_t progressRefreshIcon = 0xE5D5;
constexpr char32_t progressCloseIcon = 0xE5CD;

// The colour goes in as the "#RRGGBB" text of name(), which drops any alpha value.
QLabel* progressIconLabel(QWidget* parent, char32_t icon, int size, const QColor& color) {
  auto* label = new QLabel(IconGlyph::text(icon), parent);
  label->setFont(IconGlyph::font(size));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

}  // namespace

// CustomizeWindowHint switches off the default title bar buttons and WindowTitleHint brings back
// just the title, so there is no close button that the empty reject() would ignore.
PdfExportProgressDialog::PdfExportProgressDialog(QWidget* parent, const QString& aliasName, PdfDocumentExportMode mode,
                                                 Values values, std::function<void()> cancel)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), _mode(mode), _values(values) {
  setObjectName(QStringLiteral("pdf_export_progress_dialog"));
  // Has to come before palette() is read below: the colours are copied into style sheets once and
  // do not follow a later palette change. Without a parent there is no theme to take over, and the
  // dialog keeps its own palette.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setWindowTitle(QStringLiteral("正在导出 PDF"));
  setModal(true);
  setMaximumWidth(maxWidth);
  const PdfExportColors colors(palette());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(progressIconLabel(this, progressExportIcon, 28, colors.accent));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("正在导出 PDF"), this);
  QFont titleFont = title->font();
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  titles->addWidget(title);
  auto* kind = new QLabel(mode == PdfDocumentExportMode::editable ? QStringLiteral("可编辑 PDF")
                                                                  : QStringLiteral("不可编辑 PDF · 扁平化"),
                          this);
  kind->setObjectName(QStringLiteral("pdf_export_progress_mode"));
  kind->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  titles->addWidget(kind);
  header->addLayout(titles, 1);
  _percent = new QLabel(this);
  _percent->setObjectName(QStringLiteral("pdf_export_progress_percent"));
  QFont percentFont = _percent->font();
  percentFont.setPixelSize(18);
  percentFont.setWeight(QFont::DemiBold);
  _percent->setFont(percentFont);
  _percent->setStyleSheet(QStringLiteral("color: %1;").arg(colors.accent.name()));
  header->addWidget(_percent);
  column->addLayout(header);

  auto* documentRow = new QHBoxLayout;
  documentRow->addWidget(progressIconLabel(this, progressDocumentIcon, 18, colors.secondaryText));
  auto* name = new QLabel(this);
  name->setObjectName(QStringLiteral("pdf_export_progress_document"));
  // The name is cut once to 440 - 90 = 350 pixels, so a long one cannot push the row past the
  // maximum width; the tooltip keeps it in full.
  name->setText(name->fontMetrics().elidedText(aliasName, Qt::ElideRight, maxWidth - 90));
  name->setToolTip(aliasName);
  documentRow->addWidget(name, 1);
  column->addLayout(documentRow);

  _bar = new QProgressBar(this);
  _bar->setObjectName(QStringLiteral("pdf_export_progress_bar"));
  // A thousand steps let the bar move in tenths of a percent, finer than the label: 0.4567 sets
  // the bar to 457 while the label reads 46%.
  _bar->setRange(0, 1000);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(8);
  _bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                     "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                          .arg(colors.card.name(), colors.accent.name()));
  column->addWidget(_bar);

  auto* statusRow = new QHBoxLayout;
  _spinner = new PdfExportSpinner(this, 14);
  statusRow->addWidget(_spinner);
  _statusIcon = progressIconLabel(this, progressRefreshIcon, 16, colors.secondaryText);
  statusRow->addWidget(_statusIcon);
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("pdf_export_progress_stage"));
  _status->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  statusRow->addWidget(_status, 1);
  // In the editable mode _cancel stays null, which _rebuild relies on to skip the button.
  if (mode == PdfDocumentExportMode::flattened) {
    _cancel = new QPushButton(this);
    _cancel->setObjectName(QStringLiteral("pdf_export_progress_cancel"));
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setIcon(HomeIcon::icon(progressCloseIcon, 16, colors.secondaryText));
    // The function is moved into the connection, so the parameter must not be used after this
    // point. An empty function makes the click do nothing.
    connect(_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
      if (cancel) cancel();
    });
    statusRow->addWidget(_cancel);
  }
  column->addLayout(statusRow);

  _subscriptions.push_back(_values.progress.subscribe([this](double) { _rebuild(); }));
  _subscriptions.push_back(_values.stage.subscribe([this](const QString&) { _rebuild(); }));
  _subscriptions.push_back(_values.isCancelling.subscribe([this](bool) { _rebuild(); }));
  // Fills the labels before sizeHint() is read, so that the height is measured with real text.
  _rebuild();
  resize(maxWidth, sizeHint().height());
}

// Safe to repeat at any time, since it derives the whole display from the current values and keeps
// no state between calls.
void PdfExportProgressDialog::_rebuild() {
  // Values outside the range are pulled in, so 1.2 shows as 100% and a negative one as 0%.
  const double fraction = std::clamp(_values.progress.value(), 0.0, 1.0);
  const bool cancelling = _values.isCancelling.value();
  _percent->setText(QString::number(std::lround(fraction * 100)) + QStringLiteral("%"));
  _bar->setValue(int(std::lround(fraction * 1000)));
  // Spinner and icon share one place in the status row; exactly one of them is shown.
  _spinner->setVisible(cancelling);
  _statusIcon->setVisible(!cancelling);
  // While cancelling, the fixed text takes the place of the stage, so later stage changes stay
  // hidden.
  _status->setText(cancelling ? QStringLiteral("正在安全取消并清理临时文件") : _values.stage.value());
  if (!_cancel) return;
  // The limit is tested on the unrounded fraction: at 0.979 the label already reads 98%, yet the
  // button still works. When cancelling and finishing are both true, the cancelling text wins.
  const bool finishing = fraction >= 0.98;
  _cancel->setEnabled(!cancelling && !finishing);
  _cancel->setText(cancelling ? QStringLiteral("正在取消")
                              : finishing ? QStringLiteral("正在完成") : QStringLiteral("取消导出"));
}
