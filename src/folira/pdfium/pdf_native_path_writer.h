#pragma once

#include "folira/pdfium/pdf_native_object.h"
#include "folira/pdfium/pdf_path_object_builder.h"

struct PressureStrokeGeometry;

// Writes strokes and rectangles as PDF path objects through a builder (onto
// a loaded page, or into a content stream). Each failure raises
// PdfException; an object that fails before it was inserted is dropped, one
// already inserted belongs to the page.
class PdfNativePathWriter {
 public:
  // A stroke in one of three forms (filled contours, a pressure outline, a
  // stroked centre line), followed by its arrow heads.
  static void _insertNativePath(PdfPathObjectBuilder& builder, const PdfNativePathObject& path,
                                double originY, double originX);
  static void _insertNativeRect(PdfPathObjectBuilder& builder, const PdfNativeRectObject& rect,
                                double originY, double originX);

 private:
  static void _insertContours(PdfPathObjectBuilder& builder, const PdfNativePathObject& path);
  static void _insertCentreLine(PdfPathObjectBuilder& builder, const PdfNativePathObject& path);
  static void _insertPressurePath(PdfPathObjectBuilder& builder, const PdfNativePathObject& path);
  static void _appendPressureSegmentSubpath(PdfPathObjectBuilder& builder,
                                            const PressureStrokeGeometry& geometry,
                                            std::size_t segment, bool move);
  static void _appendPressureCircleSubpath(PdfPathObjectBuilder& builder, double x, double y,
                                           double radius);
  static void _insertArrowHeads(PdfPathObjectBuilder& builder, const PdfNativePathObject& path);
  static void _insertArrowHead(PdfPathObjectBuilder& builder, const PdfNativePathObject& path,
                               const PdfNativePoint& tip, const PdfNativePoint& reference);
  static void _setNativeBlendMode(PdfPathObjectBuilder& builder, PdfNativeBlendMode mode);
};
