#include "folira/pdfium/pdf_path_object_builder.h"

#include "folira/pdfium/pdf_exception.h"

#include <algorithm>

PdfPathObjectBuilder::PdfPathObjectBuilder(const pdfium::Api& api, pdfium::Page* page,
                                           Placement placement)
    : _api(api), _page(page), _placement(placement) {}

PdfPathObjectBuilder::~PdfPathObjectBuilder() { destroyPending(); }

void PdfPathObjectBuilder::destroyPending() {
  if (_object) _api.FPDFPageObj_Destroy(std::exchange(_object, nullptr));
}

void PdfPathObjectBuilder::require(int result, const char* failure) {
  if (!result) throw PdfException(QString::fromUtf8(failure));
}

QPointF PdfPathObjectBuilder::toPdf(QPointF topDown) const {
  return {_placement.originX + _placement.offsetX + topDown.x(),
          _placement.originY + _placement.pageHeight - _placement.offsetY - topDown.y()};
}

void PdfPathObjectBuilder::createPath(QPointF start, const char* failure) {
  destroyPending();
  _object = _api.FPDFPageObj_CreateNewPath(float(start.x()), float(start.y()));
  require(_object != nullptr, failure);
}

void PdfPathObjectBuilder::createRect(QPointF lowerLeft, double width, double height,
                                      const char* failure) {
  destroyPending();
  _object = _api.FPDFPageObj_CreateNewRect(float(lowerLeft.x()), float(lowerLeft.y()),
                                           float(width), float(height));
  require(_object != nullptr, failure);
}

void PdfPathObjectBuilder::moveTo(QPointF point, const char* failure) {
  require(_api.FPDFPath_MoveTo(_object, float(point.x()), float(point.y())), failure);
}

void PdfPathObjectBuilder::lineTo(QPointF point, const char* failure) {
  require(_api.FPDFPath_LineTo(_object, float(point.x()), float(point.y())), failure);
}

void PdfPathObjectBuilder::bezierTo(QPointF control1, QPointF control2, QPointF end,
                                    const char* failure) {
  require(_api.FPDFPath_BezierTo(_object, float(control1.x()), float(control1.y()),
                                 float(control2.x()), float(control2.y()), float(end.x()),
                                 float(end.y())),
          failure);
}

void PdfPathObjectBuilder::close(const char* failure) { require(_api.FPDFPath_Close(_object), failure); }

void PdfPathObjectBuilder::setDrawMode(bool fill, bool stroke, const char* failure) {
  require(_api.FPDFPath_SetDrawMode(_object, fill ? pdfium::fillModeWinding : pdfium::fillModeNone,
                                    stroke ? 1 : 0),
          failure);
}

void PdfPathObjectBuilder::setFillColor(PdfNativeColor color, const char* failure) {
  require(_api.FPDFPageObj_SetFillColor(_object, color.red, color.green, color.blue, color.alpha),
          failure);
}

void PdfPathObjectBuilder::setStrokeColor(PdfNativeColor color, const char* failure) {
  require(_api.FPDFPageObj_SetStrokeColor(_object, color.red, color.green, color.blue, color.alpha),
          failure);
}

void PdfPathObjectBuilder::setStrokeWidth(double width, const char* failure) {
  require(_api.FPDFPageObj_SetStrokeWidth(_object, float(std::clamp(width, 0.1, 1000.0))), failure);
}

void PdfPathObjectBuilder::setLineCap(int cap, const char* failure) {
  require(_api.FPDFPageObj_SetLineCap(_object, cap), failure);
}

void PdfPathObjectBuilder::setLineJoin(int join, const char* failure) {
  require(_api.FPDFPageObj_SetLineJoin(_object, join), failure);
}

void PdfPathObjectBuilder::setBlendMode(const char* mode) { _api.FPDFPageObj_SetBlendMode(_object, mode); }

void PdfPathObjectBuilder::insert() {
  _api.FPDFPage_InsertObject(_page, std::exchange(_object, nullptr));
}
