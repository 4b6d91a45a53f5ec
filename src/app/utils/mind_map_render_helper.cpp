#include "utils/mind_map_render_helper.h"

#include "database/models/doc_card_content.h"
#include "utils/pdf_ex_paragraph.h"

#include <algorithm>

namespace {

// What a run leaves unset comes from the span around it.
TextStyle inheritedStyle(TextStyle own, const TextStyle& outer) {
  if (!own.fontFamily) own.fontFamily = outer.fontFamily;
  if (!own.fontSize) own.fontSize = outer.fontSize;
  if (!own.fontWeight) own.fontWeight = outer.fontWeight;
  if (!own.fontStyle) own.fontStyle = outer.fontStyle;
  if (!own.decoration) own.decoration = outer.decoration;
  if (!own.color) own.color = outer.color;
  if (!own.backgroundColor) own.backgroundColor = outer.backgroundColor;
  return own;
}

void appendSpan(StyledCharacterList& characters, const CardTextSpan& span, const TextStyle& outer) {
  const TextStyle style = inheritedStyle(span.style, outer);
  for (const StyledCharacter& character : StyledCharacterList(CardRichTextHelper::fromPlainText(span.text))) {
    characters.push_back(StyledCharacter(character.char_, style));
  }
  for (const CardTextSpan& child : span.children) appendSpan(characters, child, style);
}

}  // namespace

std::shared_ptr<PdfExParagraph> MindMapRenderHelper::measureText(const QString& text, const TextStyle& style,
                                                                 double width) {
  CardTextSpan span{.text = text, .style = style};
  return measureTextSpan(span, width);
}

std::shared_ptr<PdfExParagraph> MindMapRenderHelper::measureTextSpan(const CardTextSpan& span, double width) {
  StyledCharacterList characters;
  appendSpan(characters, span, TextStyle{});
  return std::make_shared<PdfExParagraph>(characters, width - wrapInset, false);
}

double MindMapRenderHelper::calculateExtractImageHeight(const DocCardContent& content, double width) {
  double widest = 0;
  double heights = 0;
  for (const auto& data : content.rectExtractData) {
    for (const auto& piece : data.rect) {
      widest = std::max(widest, piece.width);
      heights += piece.height;
    }
  }
  if (widest == 0) return 0;
  return std::min(width / widest * heights, maxExtractImageHeight);
}

QPainterPath MindMapRenderHelper::createConnectionPath(const QRectF& child, const QRectF& parent, double startOffset) {
  const QPointF start(parent.right() + startOffset, parent.center().y());
  const double midX = (parent.right() + startOffset + child.left()) / 2;
  QPainterPath path(start);
  path.lineTo(midX, parent.center().y());
  path.lineTo(midX, child.center().y());
  path.lineTo(child.left(), child.center().y());
  return path;
}
