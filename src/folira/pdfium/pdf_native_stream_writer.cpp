/*
 * Builds the content stream of one page from its objects. The constructor prepares the opening
 * once and takes the name of its graphics state from the page's resources; write() then visits the
 * objects in order and appends to one buffer. Paths and rectangles go through a path builder over
 * that buffer, pictures become named XObjects under their own matrix, and a text run takes the
 * next of the lines handed to write(). The lines must therefore follow the order of the runs that
 * drawnText() accepts.
 */
#include "folira/pdfium/pdf_native_stream_writer.h"

#include "folira/pdfium/pdf_content_number.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_image_geometry.h"
#include "folira/pdfium/pdf_native_path_writer.h"

#include <stdexcept>
#include <variant>

namespace {

// No space follows the last number: the caller's " cm" brings it.
void appendMatrix(QByteArray& out, const pdfium::Matrix& m) {
  for (const float value : {m.a, m.b, m.c, m.d, m.e}) {
    appendPdfContentNumber(out, value);
    out += ' ';
  }
  appendPdfContentNumber(out, m.f);
}

// Placements of one buffer read alike share a name; equal pixels in
// buffers of their own still share the picture's objects.
QByteArray placementKey(const PdfNativeImageObject& image) {
  // The address of the samples stands for the pixels, so it tells pictures apart only while their
  // buffers are alive. Size and opacity belong to the key because the same bytes read with another
  // width, or without alpha, give another picture.
  return QByteArray::number(quintptr(PdfNativePictureStreams::samplesOf(image).constData())) + ' ' +
         QByteArray::number(image.pixelWidth) + ' ' + QByteArray::number(image.pixelHeight) +
         (image.opaque ? " opaque" : "");
}

}  // namespace

const PdfNativeTextObject* PdfNativeStreamWriter::drawnText(const PdfNativeObject& object) {
  const auto* text = std::get_if<PdfNativeTextObject>(&object);
  // An empty run uses up no line. PdfNativeTextLines picks its runs with this same test, which
  // keeps lines and runs in step.
  return text && !text->text.isEmpty() ? text : nullptr;
}

PdfNativeStreamWriter::PdfNativeStreamWriter(PdfNativeStreamResources& resources, PdfNativePictureStreams& pictures,
                                             QByteArrayView undoTransform, double originY, double originX)
    : _resources(resources), _pictures(pictures), _originY(originY), _originX(originX) {
  PdfNativeSaveValue defaults = PdfNativeSaveValue::dictionary();
  defaults.set("ca", PdfNativeSaveValue::atom("1"));
  defaults.set("CA", PdfNativeSaveValue::atom("1"));
  defaults.set("BM", PdfNativeSaveValue::name("Normal"));
  // The q opened here is closed by the Q at the end of write(). The undoing matrix comes before
  // anything is drawn, so all objects are placed in untransformed page space.
  _opening = "q\n" + undoTransform.toByteArray() + "0 0 0 RG 0 0 0 rg 1 w 0 J 0 j\n/" +
             _resources.graphicsState(defaults) + " gs ";
}

QByteArray PdfNativeStreamWriter::write(const std::vector<PdfNativeObject>& objects, std::vector<QByteArray> textLines) {
  _textLines = std::move(textLines);
  // Starts again at the first line, so the writer can be used for another call.
  _nextTextLine = 0;
  QByteArray content = _opening;
  PdfContentPathBuilder paths(content, _resources);
  for (const PdfNativeObject& object : objects) writeObject(content, paths, object);
  content += "Q\n";
  return content;
}

void PdfNativeStreamWriter::writeObject(QByteArray& content, PdfContentPathBuilder& paths,
                                        const PdfNativeObject& object) {
  if (const auto* path = std::get_if<PdfNativePathObject>(&object))
    PdfNativePathWriter::_insertNativePath(paths, *path, _originY, _originX);
  else if (const auto* rect = std::get_if<PdfNativeRectObject>(&object))
    PdfNativePathWriter::_insertNativeRect(paths, *rect, _originY, _originX);
  else if (const auto* image = std::get_if<PdfNativeImageObject>(&object))
    writePicture(content, *image);
  else if (drawnText(object))
    writeTextLine(content);
}

void PdfNativeStreamWriter::writeTextLine(QByteArray& content) {
  if (_nextTextLine >= _textLines.size()) throw std::logic_error("a text run without generated content");
  content += _textLines[_nextTextLine++];
  content += '\n';
}

void PdfNativeStreamWriter::writePicture(QByteArray& content, const PdfNativeImageObject& image) {
  // Checked before the matrix, so mismatched pixels raise even for a picture that would draw
  // nothing.
  if (!PdfNativeImageGeometry::pixelsMatch(image)) throw PdfException(QStringLiteral("FPDFBitmap_CreateEx failed."));
  const pdfium::Matrix matrix = PdfNativeImageGeometry::matrix(image, _originY, _originX);
  // The engine draws nothing for a picture squeezed to a line.
  if ((matrix.a == 0 && matrix.b == 0) || (matrix.c == 0 && matrix.d == 0)) return;
  // The callback holds the image and the picture streams by reference: both must live as long as
  // the resources may call it.
  const QByteArray name = _resources.nameOf("XObject", placementKey(image), [&pictures = _pictures, &image] { return pictures.numberOf(image); });
  content += "q ";
  appendMatrix(content, matrix);
  // cm multiplies into the current matrix, so q and Q around it keep one picture's placement from
  // moving the next object.
  content += " cm /" + name + " Do Q\n";
}
