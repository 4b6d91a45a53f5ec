/*
 * Turns a tree of styled text pieces into nested HTML spans, depth first: a piece's own text comes
 * before its children, which stay inside its span and so take over inheritable styles they leave
 * unset.
 */
#include "pages/widgets/card_text_span_html.h"

#include "utils/card_rich_text_helper.h"

#include <QColor>
#include <QStringList>

namespace {

QString cssOf(const TextStyle& style) {
  QStringList css;
  if (style.fontFamily) css << QStringLiteral("font-family:'%1'").arg(*style.fontFamily);
  if (style.fontSize) css << QStringLiteral("font-size:%1px").arg(*style.fontSize);
  if (style.fontWeight) css << QStringLiteral("font-weight:%1").arg(*style.fontWeight);
  if (style.fontStyle == TextStyle::FontStyle::italic) css << QStringLiteral("font-style:italic");
  // The flags share one property, as a second text-decoration would replace the first: underline
  // with lineThrough gives "text-decoration:underline line-through".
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

}  // namespace

QString CardTextSpanHtml::of(const CardTextSpan& span) {
  // Escaping comes first; the other way round the break tags would be escaped too and show as
  // text.
  QString html = span.text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
  for (const auto& child : span.children) html += of(child);
  // One arg call fills both places in a single pass, so a "%2" inside the style is not taken for a
  // place.
  return QStringLiteral("<span style=\"%1\">%2</span>").arg(cssOf(span.style), html);
}
