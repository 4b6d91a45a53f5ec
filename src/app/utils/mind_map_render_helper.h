#pragma once

#include "folira/canvas_text_editor/text_style.h"
#include "utils/card_rich_text_helper.h"

#include <QPainterPath>
#include <QRectF>

#include <array>
#include <memory>
#include <optional>

class PdfExParagraph;
struct DocCardContent;

// Measuring and shapes shared by the mind-map painters and the controller.
// Every text of a card wraps 10 mm before the width it is given.
class MindMapRenderHelper {
 public:
  static constexpr double wrapInset = 10;
  static constexpr double maxExtractImageHeight = 350;

  // A line height is a multiple of each line's largest font size.
  static std::shared_ptr<PdfExParagraph> measureText(const QString& text, const TextStyle& style, double width,
                                                     std::optional<double> lineHeight = std::nullopt);
  static std::shared_ptr<PdfExParagraph> measureTextSpan(const CardTextSpan& span, double width,
                                                         std::optional<double> lineHeight = std::nullopt);
  // The height of a rectangle extract shown at the width: its pieces
  // stacked and scaled to the widest one's width, at most 350.
  static double calculateExtractImageHeight(const DocCardContent& content, double width);
  // An elbow from just right of the parent to the middle of the child's
  // left side.
  static QPainterPath createConnectionPath(const QRectF& child, const QRectF& parent, double startOffset = 0);
  // The same elbow's four corners, start to end.
  static std::array<QPointF, 4> connectionPoints(const QRectF& child, const QRectF& parent, double startOffset = 0);
};
