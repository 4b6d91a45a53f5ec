/*
 * Builds a modal progress window whose percent label, stage text and bar are all written by
 * showProgress(). The cancel button records the request and runs the callback given at
 * construction, but leaves the window open, since closing belongs to the owner.
 */
#include "pages/import/document_conversion_dialog.h"

#include "pages/study/pdf_export_colors.h"
#include "pages/widgets/icon_glyph.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char32_t kDocumentIcon = 0xE873;

QFont pixelFont(const QFont& base, int size, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(size);
  font.setWeight(weight);
  return font;
}

}  // namespace

// Customised hints with only the title leave the close button out of the title bar.
DocumentConversionDialog::DocumentConversionDialog(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), _cancel(std::move(cancel)) {
  setObjectName(QStringLiteral("document_conversion_dialog"));
  // The theme has to be applied before PdfExportColors takes this dialog's palette. The colours
  // are then written into style sheets as fixed names, so a later palette change does not reach
  // them.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setWindowTitle(QStringLiteral("正在转换文档"));
  setModal(true);
  setMaximumWidth(maxWidth);
  const PdfExportColors colors(palette());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 12);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* icon = new QLabel(IconGlyph::text(kDocumentIcon), this);
  icon->setFont(IconGlyph::font(24));
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(colors.accent.name()));
  header->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("正在转换文档"), this);
  title->setFont(pixelFont(title->font(), 16, QFont::Bold));
  header->addWidget(title, 1);
  _percent = new QLabel(this);
  _percent->setObjectName(QStringLiteral("document_conversion_percent"));
  _percent->setFont(pixelFont(_percent->font(), 16, QFont::DemiBold));
  _percent->setStyleSheet(QStringLiteral("color: %1;").arg(colors.accent.name()));
  header->addWidget(_percent);
  column->addLayout(header);

  _stage = new QLabel(this);
  _stage->setObjectName(QStringLiteral("document_conversion_stage"));
  _stage->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
  column->addWidget(_stage);

  _bar = new QProgressBar(this);
  _bar->setObjectName(QStringLiteral("document_conversion_bar"));
  _bar->setRange(0, 100);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(6);
  _bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                          .arg(colors.card.name(), colors.accent.name()));
  column->addWidget(_bar);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  _cancelButton = new QPushButton(QStringLiteral("取消"), this);
  _cancelButton->setObjectName(QStringLiteral("document_conversion_cancel"));
  _cancelButton->setFlat(true);
  _cancelButton->setCursor(Qt::PointingHandCursor);
  _cancelButton->setStyleSheet(QStringLiteral("color: %1;").arg(colors.accent.name()));
  connect(_cancelButton, &QPushButton::clicked, this, &DocumentConversionDialog::cancelOnce);
  footer->addWidget(_cancelButton);
  column->addLayout(footer);

  // Comes after the labels and the bar exist, since showProgress() writes to all of them. The
  // height below is then measured with text in place.
  showProgress({0, QStringLiteral("正在准备转换")});
  resize(maxWidth, sizeHint().height());
}

void DocumentConversionDialog::showProgress(const DocumentImportProgress& progress) {
  // One clamped value feeds both label and bar: 120 shows as 100%, -5 as 0%. QProgressBar ignores
  // a value outside its range, so an unclamped one would leave the bar behind the label.
  const int percent = std::clamp(progress.percent, 0, 100);
  _percent->setText(QString::number(percent) + u'%');
  _stage->setText(progress.message);
  _bar->setValue(percent);
}

void DocumentConversionDialog::cancelOnce() {
  if (_cancelled) return;
  // Set before the callback runs, so a nested call returns at once and wasCancelled() is already
  // true inside the callback. An empty callback still leaves the request recorded.
  _cancelled = true;
  if (_cancel) _cancel();
}
