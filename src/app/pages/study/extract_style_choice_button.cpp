/*
 * Draws a selectable tile that previews how an extract looks in one display style. All state sits
 * in the options given at construction; a click only calls the tap callback, and the owner moves
 * the selection with setSelectedStyle. Painting lays down the framed surface first, cuts the label
 * off the bottom if there is one, and hands the remaining area to the preview, which uses the
 * shared highlight painter.
 */
#include "pages/study/extract_style_choice_button.h"

#include "folira/widgets/extract_highlight_painter.h"
#include "pages/study/tool_bar_helper.h"
#include "theme/app_theme.h"

#include <QPainter>

namespace {

constexpr QRgb selectedFrame = 0xFF1246FF;
constexpr double cornerRadius = 9;

}  // namespace

QString ExtractStyleChoiceButton::labelOf(EExtractDisplayStyle style) {
  switch (style) {
    case EExtractDisplayStyle::borderFill:
      return QStringLiteral("填充+线框");
    case EExtractDisplayStyle::fill:
      return QStringLiteral("填充");
    case EExtractDisplayStyle::border:
      return QStringLiteral("线框");
  }
  // Reached only by a value outside the three styles, which then gets an empty label and tooltip.
  return {};
}

ExtractStyleChoiceButton::ExtractStyleChoiceButton(QWidget* parent, Options options)
    : QAbstractButton(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("extract_style_choice_%1").arg(int(_options.style)));
  setCursor(Qt::PointingHandCursor);
  setToolTip(labelOf(_options.style));
  // Without a label the tile is 36 high whether compact or not; with one it is 68 when compact and
  // 92 otherwise.
  setFixedHeight(!_options.showLabel ? 36 : _options.compact ? 68 : 92);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_options.onTap) _options.onTap();
  });
}

// Only repaints; the tap callback isn't called, so an owner can call this from within it.
void ExtractStyleChoiceButton::setSelectedStyle(bool selected) {
  _options.selected = selected;
  update();
}

// The height is the fixed one set in the constructor; the width is only a hint, as the tile
// expands.
QSize ExtractStyleChoiceButton::sizeHint() const { return QSize(80, height()); }

void ExtractStyleChoiceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double frame = _options.selected ? 1.5 : 1;
  const QRectF box = QRectF(rect()).adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2);
  painter.setPen(QPen(_options.selected ? QColor::fromRgba(selectedFrame) : ToolBarHelper::toolSettingBorderColor(*this), frame));
  painter.setBrush(ToolBarHelper::toolSettingSurfaceColor(*this));
  painter.drawRoundedRect(box, cornerRadius, cornerRadius);

  QRectF preview = box;
  if (_options.showLabel) {
    QFont font = this->font();
    font.setPixelSize(_options.compact ? 11 : 12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const double below = _options.compact ? 4 : 7;
    const double lineHeight = QFontMetricsF(font).height();
    // The label is placed up from the bottom by the font's real line height, so the preview gets
    // whatever is left above it.
    const QRectF label(box.left(), box.bottom() - below - lineHeight, box.width(), lineHeight);
    painter.setPen(ToolBarHelper::toolSettingLabelColor(*this));
    painter.drawText(label, Qt::AlignCenter, labelOf(_options.style));
    preview.setBottom(label.top());
  }
  if (_options.compact) preview.adjust(8, 4, -8, -4);
  _paintPreview(painter, preview);
}

void ExtractStyleChoiceButton::_paintPreview(QPainter& painter, const QRectF& area) const {
  const bool dark = AppTheme::isDark(palette());
  const double w = area.width();
  const double h = area.height();
  if (_options.kind == ExtractStylePreviewKind::text) {
    const QRectF line(area.left() + 0.14 * w, area.top() + 0.28 * h, 0.72 * w, 0.28 * h);
    ExtractHighlightPainter::drawTextHighlight(painter, line, _options.color, _options.style, 0, 1.8, std::nullopt, dark);
  } else {
    // Centred on both axes, as 0.2 + 0.6 + 0.2 and 0.22 + 0.56 + 0.22 both make 1.
    const QRectF box(area.left() + 0.2 * w, area.top() + 0.22 * h, 0.6 * w, 0.56 * h);
    ExtractHighlightPainter::drawRectHighlight(painter, box, _options.color, _options.style, std::nullopt, dark);
  }
}
