#pragma once

#include "folira/pdfium/pdf_native_color.h"
#include "folira/pdfium/pdfium_api.h"

#include <QPointF>

// Builds path objects on one page, one at a time. Points are given in the
// top-down page space and written at (originX + offsetX + x,
// originY + pageHeight − offsetY − y). An object not yet inserted is
// destroyed with the builder, so a failure halfway leaks nothing. Every
// step names the error text it raises as PdfException when PDFium refuses.
class PdfPathObjectBuilder {
 public:
  struct Placement {
    double originX = 0;
    double originY = 0;
    double pageHeight = 0;
    double offsetX = 0;
    double offsetY = 0;
  };

  PdfPathObjectBuilder(const pdfium::Api& api, pdfium::Page* page, Placement placement);
  PdfPathObjectBuilder(const PdfPathObjectBuilder&) = delete;
  PdfPathObjectBuilder& operator=(const PdfPathObjectBuilder&) = delete;
  ~PdfPathObjectBuilder();

  QPointF toPdf(QPointF topDown) const;

  // Start a new object; these and the commands below take PDF-space points.
  void createPath(QPointF start, const char* failure);
  void createRect(QPointF lowerLeft, double width, double height, const char* failure);
  void moveTo(QPointF point, const char* failure);
  void lineTo(QPointF point, const char* failure);
  void bezierTo(QPointF control1, QPointF control2, QPointF end, const char* failure);
  void close(const char* failure);

  void setDrawMode(bool fill, bool stroke, const char* failure);
  void setFillColor(PdfNativeColor color, const char* failure);
  void setStrokeColor(PdfNativeColor color, const char* failure);
  // Clamped to [0.1, 1000].
  void setStrokeWidth(double width, const char* failure);
  void setLineCap(int cap, const char* failure);
  void setLineJoin(int join, const char* failure);
  void setBlendMode(const char* mode);

  // The page takes the object over.
  void insert();

 private:
  static void require(int result, const char* failure);
  void destroyPending();

  const pdfium::Api& _api;
  pdfium::Page* _page;
  Placement _placement;
  pdfium::PageObject* _object = nullptr;
};
