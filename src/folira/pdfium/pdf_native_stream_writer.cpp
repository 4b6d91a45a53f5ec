#include "folira/pdfium/pdf_native_stream_writer.h"

#include "folira/pdfium/pdf_content_number.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_image_geometry.h"
#include "folira/pdfium/pdf_native_path_writer.h"

#include <stdexcept>
#include <variant>

namespace {

PdfNativeSaveValue number(int value) { return PdfNativeSaveValue::atom(QByteArray::number(value)); }

PdfNativeSaveValue imageDictionary(const PdfNativeImageObject& image, const char* colorSpace) {
  PdfNativeSaveValue dictionary = PdfNativeSaveValue::dictionary();
  dictionary.set("Type", PdfNativeSaveValue::name("XObject"));
  dictionary.set("Subtype", PdfNativeSaveValue::name("Image"));
  dictionary.set("Width", number(image.pixelWidth));
  dictionary.set("Height", number(image.pixelHeight));
  dictionary.set("ColorSpace", PdfNativeSaveValue::name(colorSpace));
  dictionary.set("BitsPerComponent", number(8));
  return dictionary;
}

// Blue, green, red, alpha pixels as red, green, blue samples and alpha ones.
void splitPixels(const PdfNativeImageObject& image, QByteArray& colour, QByteArray* alpha) {
  const qsizetype pixels = qsizetype(image.pixelWidth) * image.pixelHeight;
  colour.resize(pixels * 3);
  if (alpha) alpha->resize(pixels);
  const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.constData());
  auto* rgb = reinterpret_cast<unsigned char*>(colour.data());
  for (qsizetype pixel = 0; pixel < pixels; ++pixel, in += 4, rgb += 3) {
    rgb[0] = in[2];
    rgb[1] = in[1];
    rgb[2] = in[0];
    if (alpha) (*alpha)[pixel] = char(in[3]);
  }
}

void appendMatrix(QByteArray& out, const pdfium::Matrix& m) {
  for (const float value : {m.a, m.b, m.c, m.d, m.e}) {
    appendPdfContentNumber(out, value);
    out += ' ';
  }
  appendPdfContentNumber(out, m.f);
}

}  // namespace

const PdfNativeTextObject* PdfNativeStreamWriter::drawnText(const PdfNativeObject& object) {
  const auto* text = std::get_if<PdfNativeTextObject>(&object);
  return text && !text->text.isEmpty() ? text : nullptr;
}

PdfNativeStreamWriter::PdfNativeStreamWriter(PdfNativeStreamResources& resources, QByteArrayView undoTransform,
                                             double originY, double originX)
    : _resources(resources), _originY(originY), _originX(originX) {
  PdfNativeSaveValue defaults = PdfNativeSaveValue::dictionary();
  defaults.set("ca", PdfNativeSaveValue::atom("1"));
  defaults.set("CA", PdfNativeSaveValue::atom("1"));
  defaults.set("BM", PdfNativeSaveValue::name("Normal"));
  _opening = "q\n" + undoTransform.toByteArray() + "0 0 0 RG 0 0 0 rg 1 w 0 J 0 j\n/" +
             _resources.graphicsState(defaults) + " gs ";
}

int PdfNativeStreamWriter::write(const std::vector<PdfNativeObject>& objects, std::vector<QByteArray> textLines) {
  _textLines = std::move(textLines);
  _nextTextLine = 0;
  QByteArray content = _opening;
  PdfContentPathBuilder paths(content, _resources);
  for (const PdfNativeObject& object : objects) writeObject(content, paths, object);
  content += "Q\n";
  return _resources.update().addCompressed(PdfNativeSaveValue::dictionary(), std::move(content));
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
  if (!PdfNativeImageGeometry::pixelsMatch(image)) throw PdfException(QStringLiteral("FPDFBitmap_CreateEx failed."));
  const pdfium::Matrix matrix = PdfNativeImageGeometry::matrix(image, _originY, _originX);
  // The engine draws nothing for a picture squeezed to a line.
  if ((matrix.a == 0 && matrix.b == 0) || (matrix.c == 0 && matrix.d == 0)) return;
  const QByteArray name = _resources.nameOf("XObject", addPicture(image));
  content += "q ";
  appendMatrix(content, matrix);
  content += " cm /" + name + " Do Q\n";
}

int PdfNativeStreamWriter::addPicture(const PdfNativeImageObject& image) {
  QByteArray colour;
  QByteArray alpha;
  splitPixels(image, colour, image.opaque ? nullptr : &alpha);
  PdfNativeSaveValue dictionary = imageDictionary(image, "DeviceRGB");
  PdfNativeSaveUpdate& update = _resources.update();
  if (!image.opaque) {
    const int mask = update.addCompressed(imageDictionary(image, "DeviceGray"), std::move(alpha));
    dictionary.set("SMask", PdfNativeSaveValue::reference(mask));
  }
  return update.addCompressed(std::move(dictionary), std::move(colour));
}
