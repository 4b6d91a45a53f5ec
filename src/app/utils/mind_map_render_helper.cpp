#include "utils/mind_map_render_helper.h"

#include "database/models/doc_card_content.h"
#include "utils/pdf_ex_paragraph.h"

#include <algorithm>


std::shared_ptr<PdfExParagraph> MindMapRenderHelper::measureText(const QString& text, const TextStyle& style,
                                                                 double width, std::optional<double> lineHeight) {
  CardTextSpan span{.text = text, .style = style};
  return measureTextSpan(span, width, lineHeight);
}

std::shared_ptr<PdfExParagraph> MindMapRenderHelper::measureTextSpan(const CardTextSpan& span, double width,
                                                                     std::optional<double> lineHeight) {
  auto paragraph = std::make_shared<PdfExParagraph>(CardRichTextHelper::flattenTextSpan(span), width - wrapInset,
                                                    false, QStringList{}, lineHeight);
  // A map shows thousands of texts in its first frame.
  paragraph->gatherGlyphRuns();
  return paragraph;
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
  const std::array<QPointF, 4> points = connectionPoints(child, parent, startOffset);
  QPainterPath path(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  return path;
}

std::array<QPointF, 4> MindMapRenderHelper::connectionPoints(const QRectF& child, const QRectF& parent,
                                                             double startOffset) {
  const double midX = (parent.right() + startOffset + child.left()) / 2;
  return {QPointF(parent.right() + startOffset, parent.center().y()), QPointF(midX, parent.center().y()),
          QPointF(midX, child.center().y()), QPointF(child.left(), child.center().y())};
}
