/*
 * Declares the PDFium implementation of the path builder interface, which borrows the function
 * table and the page and owns just the object under construction.
 */
#pragma once

#include "folira/pdfium/pdf_path_object_builder.h"
#include "folira/pdfium/pdfium_api.h"

// Path objects made by PDFium and inserted into a loaded page, which then
// generates their content.
class PdfiumPathObjectBuilder final : public PdfPathObjectBuilder {
 public:
  // Neither argument is copied or owned. The table must outlive the builder, since the destructor
  // may call through it, and the page must still be loaded when insert() runs.
  PdfiumPathObjectBuilder(const pdfium::Api& api, pdfium::Page* page) : _api(api), _page(page) {}
  ~PdfiumPathObjectBuilder() override;

  void createPath(QPointF start, const char* failure) override;
  void createRect(QPointF lowerLeft, double width, double height, const char* failure) override;
  void moveTo(QPointF point, const char* failure) override;
  void lineTo(QPointF point, const char* failure) override;
  void bezierTo(QPointF control1, QPointF control2, QPointF end, const char* failure) override;
  void close(const char* failure) override;

  void setDrawMode(bool fill, bool stroke, const char* failure) override;
  void setFillColor(PdfNativeColor color, const char* failure) override;
  void setStrokeColor(PdfNativeColor color, const char* failure) override;
  void setStrokeWidth(double width, const char* failure) override;
  void setLineCap(int cap, const char* failure) override;
  void setLineJoin(int join, const char* failure) override;
  void setBlendMode(const char* mode) override;

  void insert() override;

 private:
  // Raises PdfException with `failure` when `result` is 0.
  static void require(int result, const char* failure);
  void destroyPending();

  const pdfium::Api& _api;
  pdfium::Page* _page;
  // Set between a create call and insert(), null otherwise; non-null means the builder still has
  // to destroy it.
  pdfium::PageObject* _object = nullptr;
};
