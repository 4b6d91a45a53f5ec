#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

enum class TextSearchResultType { pdfText, infiniteCanvasText };

// One hit of the text search; never changed once made.
struct TextMatchInfo {
  TextSearchResultType type = TextSearchResultType::pdfText;
  QString filePathName;
  // The page's position in the document's page order, from 1; 1 on canvases.
  int pageNumber = 1;
  // The page's searchable text (a line end read as a space), or the text
  // box's characters.
  QString text;
  // [start, end) in text, in UTF-16 units.
  int start = 0;
  int end = 0;
  // One rectangle per matched character of the page in page coordinates
  // (points, top left origin, y down), none for a line end's space; empty
  // for canvas hits.
  std::vector<QRectF> rects;
  // The unrotated text box on the canvas (millimetres); none for PDF hits.
  std::optional<QRectF> bounds;

  bool operator==(const TextMatchInfo& other) const = default;
};
