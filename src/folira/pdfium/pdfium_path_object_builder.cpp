/*
 * Builds one PDFium path object at a time for a page. createPath() or createRect() starts the
 * object, the drawing and style calls change it, and insert() hands it to the page. Until then the
 * builder owns it, and destroys it when a new one is started or the builder goes away, also after
 * a step has raised.
 */
#include "folira/pdfium/pdfium_path_object_builder.h"

#include "folira/pdfium/pdf_exception.h"

#include <utility>

PdfiumPathObjectBuilder::~PdfiumPathObjectBuilder() { destroyPending(); }

void PdfiumPathObjectBuilder::destroyPending() {
  // The exchange clears the member as the object is passed on, so a second call finds null and
  // does nothing.
  if (_object) _api.FPDFPageObj_Destroy(std::exchange(_object, nullptr));
}

void PdfiumPathObjectBuilder::require(int result, const char* failure) {
  // PDFium's calls report failure as 0; the caller's own message becomes the exception text.
  if (!result) throw PdfException(QString::fromUtf8(failure));
}

void PdfiumPathObjectBuilder::createPath(QPointF start, const char* failure) {
  // An object that was begun but not inserted is dropped, so that starting another does not leak
  // it.
  destroyPending();
  _object = _api.FPDFPageObj_CreateNewPath(float(start.x()), float(start.y()));
  require(_object != nullptr, failure);
}

void PdfiumPathObjectBuilder::createRect(QPointF lowerLeft, double width, double height,
                                      const char* failure) {
  destroyPending();
  _object = _api.FPDFPageObj_CreateNewRect(float(lowerLeft.x()), float(lowerLeft.y()),
                                           float(width), float(height));
  require(_object != nullptr, failure);
}

// Like the other drawing and style calls, this works on the current object, so a create call must
// come first, and again after insert().
void PdfiumPathObjectBuilder::moveTo(QPointF point, const char* failure) {
  require(_api.FPDFPath_MoveTo(_object, float(point.x()), float(point.y())), failure);
}

void PdfiumPathObjectBuilder::lineTo(QPointF point, const char* failure) {
  require(_api.FPDFPath_LineTo(_object, float(point.x()), float(point.y())), failure);
}

void PdfiumPathObjectBuilder::bezierTo(QPointF control1, QPointF control2, QPointF end,
                                    const char* failure) {
  require(_api.FPDFPath_BezierTo(_object, float(control1.x()), float(control1.y()),
                                 float(control2.x()), float(control2.y()), float(end.x()),
                                 float(end.y())),
          failure);
}

void PdfiumPathObjectBuilder::close(const char* failure) { require(_api.FPDFPath_Close(_object), failure); }

void PdfiumPathObjectBuilder::setDrawMode(bool fill, bool stroke, const char* failure) {
  // Fills use the nonzero winding rule. With both flags false the path is neither filled nor
  // stroked.
  require(_api.FPDFPath_SetDrawMode(_object, fill ? pdfium::fillModeWinding : pdfium::fillModeNone,
                                    stroke ? 1 : 0),
          failure);
}

void PdfiumPathObjectBuilder::setFillColor(PdfNativeColor color, const char* failure) {
  require(_api.FPDFPageObj_SetFillColor(_object, color.red, color.green, color.blue, color.alpha),
          failure);
}

void PdfiumPathObjectBuilder::setStrokeColor(PdfNativeColor color, const char* failure) {
  require(_api.FPDFPageObj_SetStrokeColor(_object, color.red, color.green, color.blue, color.alpha),
          failure);
}

void PdfiumPathObjectBuilder::setStrokeWidth(double width, const char* failure) {
  require(_api.FPDFPageObj_SetStrokeWidth(_object, float(clampedStrokeWidth(width))), failure);
}

void PdfiumPathObjectBuilder::setLineCap(int cap, const char* failure) {
  require(_api.FPDFPageObj_SetLineCap(_object, cap), failure);
}

void PdfiumPathObjectBuilder::setLineJoin(int join, const char* failure) {
  require(_api.FPDFPageObj_SetLineJoin(_object, join), failure);
}

// This PDFium call returns nothing, so unlike the other setters it has no failure to raise.
void PdfiumPathObjectBuilder::setBlendMode(const char* mode) { _api.FPDFPageObj_SetBlendMode(_object, mode); }

void PdfiumPathObjectBuilder::insert() {
  // The page owns the object from here on. Clearing the member keeps the destructor from
  // destroying it a second time.
  _api.FPDFPage_InsertObject(_page, std::exchange(_object, nullptr));
}
