#pragma once

#include "folira/pdfium/pdf_native_blend_mode.h"
#include "folira/pdfium/pdf_native_png_samples.h"
#include "folira/pdfium/pdf_native_point.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// What the editable save writes onto a page. Coordinates are PDF points in
// the top-down space of the page area (x right from its left edge, y down
// from its top edge); the writer flips y against `pageHeight` and moves the
// area by the page's origin. Colours are ARGB; rotations are radians,
// clockwise as seen on the page. All kinds are plain values, copied to the
// PDFium worker with their page.

using PdfNativePolygon = std::vector<PdfNativePoint>;

// A stroke: filled outline polygons when `contours` is present (the points
// then only place arrow heads), else a pressure outline or a centre line.
struct PdfNativePathObject {
  std::optional<std::vector<PdfNativePolygon>> contours;
  std::vector<PdfNativePoint> points;
  double offsetX = 0;
  double offsetY = 0;
  double pageHeight = 0;
  int color = 0;
  int opacity = 255;
  double width = 1;
  bool usePressure = false;
  // 0 none, 1 a head at the last point, 2 heads at both ends.
  int arrowType = 0;
  // PDF line cap and join of a centre line: 0 butt/miter, 1 round, 2 square/bevel.
  int lineCap = 1;
  int lineJoin = 1;
  PdfNativeBlendMode blendMode = PdfNativeBlendMode::normal;
};

// A filled and/or outlined rectangle (highlights and their borders).
struct PdfNativeRectObject {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double pageHeight = 0;
  int color = 0;
  // 0 means no fill, respectively no outline.
  int fillAlpha = 0;
  int strokeAlpha = 0;
  double strokeWidth = 1.5;
  PdfNativeBlendMode blendMode = PdfNativeBlendMode::normal;
};

// One run of text in one embedded TrueType font. Runs with equal `fontKey`
// share the font loaded for the first of them within a save.
struct PdfNativeTextObject {
  QString text;
  double fontSize = 12;
  QString fontKey;
  QByteArray fontBytes;
  double x = 0;
  // Top of the line; the baseline lies `fontSize` below it.
  double y = 0;
  double pageHeight = 0;
  int color = 0;
  double rotation = 0;
  // The point the run turns about.
  double pivotX = 0;
  double pivotY = 0;
};

// A picture: BGRA pixels, rows top first without padding, or the samples of
// a PNG file, placed in a rectangle and turned about its centre.
struct PdfNativeImageObject {
  QByteArray pixels;
  // When present, the picture (and `pixels` empty): opaque, of its size.
  std::optional<PdfNativePngSamples> png;
  int pixelWidth = 0;
  int pixelHeight = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double pageHeight = 0;
  double rotation = 0;
  // Every pixel's alpha is 255: the picture is written without a soft
  // mask, which would only say so at the cost of a compressed plane.
  bool opaque = false;
};

// One object of a page, of one of the four kinds.
using PdfNativeObject =
    std::variant<PdfNativePathObject, PdfNativeRectObject, PdfNativeTextObject, PdfNativeImageObject>;
