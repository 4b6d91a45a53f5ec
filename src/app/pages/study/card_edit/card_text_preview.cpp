#include "pages/study/card_edit/card_text_preview.h"

#include "utils/card_rich_text_helper.h"

#include <QMouseEvent>

namespace {

QString cssOf(const TextStyle& style) {
  QStringList css;
  if (style.fontFamily) css << QStringLiteral("font-family:'%1'").arg(*style.fontFamily);
  if (style.fontSize) css << QStringLiteral("font-size:%1px").arg(*style.fontSize);
  if (style.fontWeight) css << QStringLiteral("font-weight:%1").arg(*style.fontWeight);
  if (style.fontStyle == TextStyle::FontStyle::italic) css << QStringLiteral("font-style:italic");
  if (style.decoration && *style.decoration) {
    QStringList lines;
    if (*style.decoration & TextStyle::underline) lines << QStringLiteral("underline");
    if (*style.decoration & TextStyle::overline) lines << QStringLiteral("overline");
    if (*style.decoration & TextStyle::lineThrough) lines << QStringLiteral("line-through");
    css << QStringLiteral("text-decoration:") + lines.join(' ');
  }
  if (style.color) css << QStringLiteral("color:%1").arg(QColor::fromRgba(*style.color).name(QColor::HexArgb));
  if (style.backgroundColor)
    css << QStringLiteral("background-color:%1").arg(QColor::fromRgba(*style.backgroundColor).name(QColor::HexArgb));
  return css.join(';');
}

QString htmlOfSpan(const CardTextSpan& span) {
  QString html = span.text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
  for (const auto& child : span.children) html += htmlOfSpan(child);
  return QStringLiteral("<span style=\"%1\">%2</span>").arg(cssOf(span.style), html);
}

}  // namespace

CardTextPreview::CardTextPreview(const StyledCharacterList& characters, bool invertColors, QWidget* parent)
    : QLabel(parent), _invertColors(invertColors) {
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setContentsMargins(12, 10, 12, 10);
  setCursor(Qt::IBeamCursor);
  setCharacters(characters);
}

void CardTextPreview::setCharacters(const StyledCharacterList& characters) {
  const QColor base = palette().color(QPalette::WindowText);
  setText(htmlOf(characters, _invertColors, base));
}

QString CardTextPreview::htmlOf(const StyledCharacterList& characters, bool invertColors, const QColor& baseColor) {
  if (CardRichTextHelper::toPlainText(characters).isEmpty()) {
    return QStringLiteral("<span style=\"font-size:16px;color:#667085\">点击输入内容</span>");
  }
  TextStyle base = CardRichTextHelper::defaultStyle();
  base.fontSize = displayFontSize;
  base.color = baseColor.rgba();
  const auto scaled = CardRichTextHelper::scaleForDisplay(characters, displayFontSize);
  return QStringLiteral("<div style=\"line-height:132%\">%1</div>")
      .arg(htmlOfSpan(CardRichTextHelper::buildTextSpan(scaled, base, invertColors, false)));
}

void CardTextPreview::mousePressEvent(QMouseEvent* event) {
  if (onTap) {
    // The tap may rebuild the body, which deletes this view.
    QMetaObject::invokeMethod(this, [tap = onTap] { tap(); }, Qt::QueuedConnection);
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}
