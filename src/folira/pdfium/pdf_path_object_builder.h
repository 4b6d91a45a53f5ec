#pragma once

#include "folira/pdfium/pdf_native_color.h"

#include <QPointF>

// Builds path objects of one page, one at a time. Points are given in the
// top-down page space of the placement in force and written at (originX + offsetX + x,
// originY + pageHeight − offsetY − y). An object not yet inserted is
// dropped with the builder, so a failure halfway leaves nothing behind.
// Every step names the error text it raises as PdfException when it fails.
class PdfPathObjectBuilder {
 public:
  struct Placement {
    double originX = 0;
    double originY = 0;
    double pageHeight = 0;
    double offsetX = 0;
    double offsetY = 0;
  };

  PdfPathObjectBuilder() = default;
  PdfPathObjectBuilder(const PdfPathObjectBuilder&) = delete;
  PdfPathObjectBuilder& operator=(const PdfPathObjectBuilder&) = delete;
  virtual ~PdfPathObjectBuilder() = default;

  void place(Placement placement) { _placement = placement; }
  QPointF toPdf(QPointF topDown) const;

  // Start a new object; these and the commands below take PDF-space points.
  virtual void createPath(QPointF start, const char* failure) = 0;
  virtual void createRect(QPointF lowerLeft, double width, double height, const char* failure) = 0;
  virtual void moveTo(QPointF point, const char* failure) = 0;
  virtual void lineTo(QPointF point, const char* failure) = 0;
  virtual void bezierTo(QPointF control1, QPointF control2, QPointF end, const char* failure) = 0;
  virtual void close(const char* failure) = 0;

  virtual void setDrawMode(bool fill, bool stroke, const char* failure) = 0;
  virtual void setFillColor(PdfNativeColor color, const char* failure) = 0;
  virtual void setStrokeColor(PdfNativeColor color, const char* failure) = 0;
  // Clamped to [0.1, 1000].
  virtual void setStrokeWidth(double width, const char* failure) = 0;
  virtual void setLineCap(int cap, const char* failure) = 0;
  virtual void setLineJoin(int join, const char* failure) = 0;
  virtual void setBlendMode(const char* mode) = 0;

  // The page takes the object over.
  virtual void insert() = 0;

 protected:
  static double clampedStrokeWidth(double width);

 private:
  Placement _placement{};
};
