#pragma once

// What a PDF page tells of itself once PDFium has loaded it: its size in
// points as displayed, its rotation in quarter turns, and the origin of its
// visible area (the left and bottom of its bounding box, 0 and 0 when PDFium
// reports none). Plain numbers, so that it crosses between processes as
// bytes.
struct PdfPageGeometry {
  double width = 0;
  double height = 0;
  int rotation = 0;
  double visibleLeft = 0;
  double visibleBottom = 0;

  bool operator==(const PdfPageGeometry& other) const = default;
};
