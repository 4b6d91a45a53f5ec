/*
 * Collects one path object at a time and writes it to the content stream when it is inserted.
 * Points go into a text buffer of their own while colours, width and the like wait in the pending
 * state, because the stream needs the state operators before the path. Creating a path or
 * rectangle resets both, so setters must be called after it and before the insertion. The failure
 * texts go unused.
 */
#include "folira/pdfium/pdf_content_path_builder.h"

#include "folira/pdfium/pdf_content_number.h"

#include <utility>

namespace {

void appendNumber(QByteArray& out, float value) { appendPdfContentNumber(out, value); }

// Alpha 255 gives exactly 1, which the equality tests in appendGraphicsState rely on.
float alphaOf(const PdfNativeColor& color) { return float(color.alpha) / 255.0f; }

}  // namespace

void PdfContentPathBuilder::appendSegment(std::initializer_list<QPointF> points, char op, bool opensPath) {
  // Written in place at the end: most of a page's content is points.
  constexpr qsizetype kLongest = 3 * (2 * kPdfContentNumberMaxLength + 2) + 2;
  const qsizetype at = _segments.size();
  // Room for the longest case, a curve: 3 * (2 * 56 + 2) + 2 = 344 characters. The number writer
  // may also scribble past the end it returns, which this room absorbs.
  _segments.resize(at + kLongest);
  char* const start = _segments.data() + at;
  char* end = start;
  for (const QPointF point : points) {
    // The opening point needs no space, as what insert() writes before the path already ends in
    // one.
    if (end != start || !opensPath) *end++ = ' ';
    end = writePdfContentNumber(end, float(point.x()));
    *end++ = ' ';
    end = writePdfContentNumber(end, float(point.y()));
  }
  *end++ = ' ';
  *end++ = op;
  // Cuts off the unused room, and with it any characters left past the last number.
  _segments.resize(end - _segments.constData());
}

void PdfContentPathBuilder::startObject() {
  _pending = {};
  // Emptied without giving its room back.
  _segments.resize(0);
}

void PdfContentPathBuilder::createPath(QPointF start, const char*) {
  startObject();
  appendSegment({start}, 'm', true);
}

void PdfContentPathBuilder::createRect(QPointF lowerLeft, double width, double height, const char*) {
  startObject();
  // The engine keeps the corners as floats and writes their difference.
  const float left = float(lowerLeft.x());
  const float bottom = float(lowerLeft.y());
  // Float rounding can change the size: at left 16777216 a width of 1 is lost and 0 is written.
  const float right = left + float(width);
  const float top = bottom + float(height);
  appendNumber(_segments, left);
  _segments += ' ';
  appendNumber(_segments, bottom);
  _segments += ' ';
  appendNumber(_segments, right - left);
  _segments += ' ';
  appendNumber(_segments, top - bottom);
  _segments += " re";
}

void PdfContentPathBuilder::moveTo(QPointF point, const char*) { appendSegment({point}, 'm', false); }

void PdfContentPathBuilder::lineTo(QPointF point, const char*) { appendSegment({point}, 'l', false); }

void PdfContentPathBuilder::bezierTo(QPointF control1, QPointF control2, QPointF end, const char*) {
  appendSegment({control1, control2, end}, 'c', false);
}

void PdfContentPathBuilder::close(const char*) { _segments += " h"; }

void PdfContentPathBuilder::setDrawMode(bool fill, bool stroke, const char*) {
  _pending.fill = fill;
  _pending.stroke = stroke;
}

void PdfContentPathBuilder::setFillColor(PdfNativeColor color, const char*) { _pending.fillColor = color; }

void PdfContentPathBuilder::setStrokeColor(PdfNativeColor color, const char*) { _pending.strokeColor = color; }

void PdfContentPathBuilder::setStrokeWidth(double width, const char*) {
  _pending.width = float(clampedStrokeWidth(width));
}

void PdfContentPathBuilder::setLineCap(int cap, const char*) { _pending.cap = cap; }

void PdfContentPathBuilder::setLineJoin(int join, const char*) { _pending.join = join; }

void PdfContentPathBuilder::setBlendMode(const char* mode) {
  // Any other mode clears the flag, and the object is then written without a blend mode.
  _pending.multiply = QByteArrayView(mode) == "Multiply";
}

void PdfContentPathBuilder::appendColor(PdfNativeColor color, const char* op) {
  for (const unsigned int channel : {color.red, color.green, color.blue}) {
    // Channels go from 0-255 to 0-1, so 51 is written as ".2".
    appendNumber(_content, float(int(channel)) / 255.0f);
    _content += ' ';
  }
  _content += op;
  _content += ' ';
}

void PdfContentPathBuilder::appendGraphicsState() {
  const float fillAlpha = alphaOf(_pending.fillColor);
  const float strokeAlpha = alphaOf(_pending.strokeColor);
  // An opaque, normally blended object needs no graphics state, since the q and Q around each
  // object keep earlier ones from leaking in.
  if (fillAlpha == 1.0f && strokeAlpha == 1.0f && !_pending.multiply) return;
  PdfNativeSaveValue state = PdfNativeSaveValue::dictionary();
  if (_pending.multiply) state.set("BM", PdfNativeSaveValue::name("Multiply"));
  QByteArray number;
  if (strokeAlpha != 1.0f) {
    appendNumber(number, strokeAlpha);
    // The exchange empties the buffer; otherwise the fill alpha would be appended to the stroke
    // alpha's digits.
    state.set("CA", PdfNativeSaveValue::atom(std::exchange(number, {})));
  }
  if (fillAlpha != 1.0f) {
    appendNumber(number, fillAlpha);
    state.set("ca", PdfNativeSaveValue::atom(number));
  }
  _content += '/' + _resources.graphicsState(state) + " gs ";
}

// An opaque black rectangle of 10 by 20 at the origin, only filled, becomes "q 0 0 0 rg 0 0 0 RG 0
// 0 10 20 re f Q".
void PdfContentPathBuilder::insert() {
  _content += "q ";
  appendColor(_pending.fillColor, "rg");
  appendColor(_pending.strokeColor, "RG");
  // Width 1, cap 0 and join 0 are PDF's initial values and are left out, so the graphics state
  // around the object must still hold them.
  if (_pending.width != 1.0f) {
    appendNumber(_content, _pending.width);
    _content += " w ";
  }
  if (_pending.cap != 0) _content += QByteArray::number(_pending.cap) + " J ";
  if (_pending.join != 0) _content += QByteArray::number(_pending.join) + " j ";
  appendGraphicsState();
  _content += _segments;
  // With neither fill nor stroke, "n" ends the path without painting it.
  if (_pending.fill)
    _content += _pending.stroke ? " B" : " f";
  else
    _content += _pending.stroke ? " S" : " n";
  _content += " Q\n";
  startObject();
}
