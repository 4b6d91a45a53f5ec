#pragma once

#include "folira/pdfium/pdf_native_stream_resources.h"
#include "folira/pdfium/pdf_path_object_builder.h"

#include <QByteArray>

#include <initializer_list>

// Path objects written straight into a content stream, operator for
// operator as the engine generates the content of its own path objects
// (colours, width, cap, join, a graphics state for alpha and blending, the
// points, the painting operator, each object in its own q … Q), so that
// they draw the same. Nothing here fails.
class PdfContentPathBuilder final : public PdfPathObjectBuilder {
 public:
  PdfContentPathBuilder(QByteArray& content, PdfNativeStreamResources& resources)
      : _content(content), _resources(resources) {}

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
  // The object being built, with the engine's defaults.
  struct Pending {
    bool fill = false;
    bool stroke = false;
    PdfNativeColor fillColor{.alpha = 255};
    PdfNativeColor strokeColor{.alpha = 255};
    float width = 1;
    int cap = 0;
    int join = 0;
    bool multiply = false;
  };

  // " x y" for each of `points` (no space before the first when it opens
  // the path), then " " and `op`.
  void appendSegment(std::initializer_list<QPointF> points, char op, bool opensPath);
  void appendColor(PdfNativeColor color, const char* op);
  void appendGraphicsState();
  void startObject();

  QByteArray& _content;
  PdfNativeStreamResources& _resources;
  Pending _pending;
  // The points of the object being built: one builder serves all objects of
  // a stream and keeps this room from one to the next.
  QByteArray _segments;
};
