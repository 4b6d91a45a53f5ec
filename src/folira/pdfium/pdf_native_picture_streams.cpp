/*
 * Gives each distinct picture of a save one image object and hands out its number again when the
 * same picture returns. numberOf looks for an earlier entry by hash, confirms it by a full
 * comparison, and otherwise writes the picture through one of two routes: PNG samples go in still
 * compressed, while raw pixels are split into colour and alpha and compressed. The entries and the
 * hash index grow together and have to stay in step.
 */
#include "folira/pdfium/pdf_native_picture_streams.h"

#include "folira/pdfium/pdf_native_flate.h"
#include "folira/pdfium/pdf_native_save_value.h"

namespace {

PdfNativeSaveValue number(int value) { return PdfNativeSaveValue::atom(QByteArray::number(value)); }

// Holds the entries shared by colour images and masks. Both use 8 bits per component, so the
// sample data must have one byte per component.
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
  // Widened before multiplying, since a product such as 50000 x 50000 does not fit an int. The
  // loop reads four bytes per pixel with no padding between rows, so image.pixels must hold at
  // least pixels * 4 bytes.
  const qsizetype pixels = qsizetype(image.pixelWidth) * image.pixelHeight;
  colour.resize(pixels * 3);
  if (alpha) alpha->resize(pixels);
  const auto* in = reinterpret_cast<const unsigned char*>(image.pixels.constData());
  auto* rgb = reinterpret_cast<unsigned char*>(colour.data());
  for (qsizetype pixel = 0; pixel < pixels; ++pixel, in += 4, rgb += 3) {
    // A pixel stored as 10, 20, 30, 128 becomes the colour samples 30, 20, 10 and the alpha sample
    // 128.
    rgb[0] = in[2];
    rgb[1] = in[1];
    rgb[2] = in[0];
    if (alpha) (*alpha)[pixel] = char(in[3]);
  }
}

size_t hashOf(const PdfNativeImageObject& image) {
  // The checksum covers only the sample bytes, so the size and the two flags are mixed in to
  // separate pictures with equal bytes but another shape or meaning.
  return qHashMulti(0, PdfNativeFlate::checksum(PdfNativePictureStreams::samplesOf(image)), image.pixelWidth, image.pixelHeight, image.opaque,
                    image.png.has_value());
}

// The row filters of PNG samples, as a PDF reader undoes them.
PdfNativeSaveValue pngPredictors(const PdfNativePngSamples& png) {
  PdfNativeSaveValue parameters = PdfNativeSaveValue::dictionary();
  parameters.set("Predictor", number(15));
  parameters.set("Colors", number(png.colors));
  parameters.set("BitsPerComponent", number(8));
  parameters.set("Columns", number(png.width));
  return parameters;
}

}  // namespace

const QByteArray& PdfNativePictureStreams::samplesOf(const PdfNativeImageObject& image) {
  return image.png ? image.png->zlib : image.pixels;
}

int PdfNativePictureStreams::numberOf(const PdfNativeImageObject& image) {
  const size_t hash = hashOf(image);
  // Different pictures can share a hash, so every candidate under this key is compared in full
  // before its number is reused.
  for (auto candidate = _writtenByHash.constFind(hash); candidate != _writtenByHash.constEnd() && candidate.key() == hash;
       ++candidate)
    if (samePixels(_written[*candidate], image)) return _written[*candidate].number;
  // The index stored is the one the push_back below will fill. Indices stay valid when the vector
  // grows, which pointers to its entries would not.
  _writtenByHash.insert(hash, _written.size());
  _written.push_back({samplesOf(image), image.png.has_value(), image.pixelWidth, image.pixelHeight, image.opaque,
                      image.png ? addedPng(image) : added(image)});
  return _written.back().number;
}

bool PdfNativePictureStreams::samePixels(const Written& written, const PdfNativeImageObject& image) {
  // The cheap fields come first, so the sample bytes are compared only when everything else
  // agrees.
  return written.width == image.pixelWidth && written.height == image.pixelHeight && written.opaque == image.opaque &&
         written.png == image.png.has_value() && written.samples == samplesOf(image);
}

int PdfNativePictureStreams::addedPng(const PdfNativeImageObject& image) {
  PdfNativeSaveValue dictionary = imageDictionary(image, image.png->colors == 1 ? "DeviceGray" : "DeviceRGB");
  // A reader needs these parameters to find the rows: width 100 with 3 colours means 300 sample
  // bytes after each filter byte. Columns comes from png.width and Width from pixelWidth, so the
  // two must agree.
  dictionary.set("DecodeParms", pngPredictors(*image.png));
  return _update.addFlateEncoded(std::move(dictionary), image.png->zlib);
}

int PdfNativePictureStreams::added(const PdfNativeImageObject& image) {
  QByteArray colour;
  QByteArray alpha;
  splitPixels(image, colour, image.opaque ? nullptr : &alpha);
  PdfNativeSaveValue dictionary = imageDictionary(image, "DeviceRGB");
  if (!image.opaque) {
    // The mask is written before the picture because the picture's dictionary refers to it by
    // number.
    const int mask = _update.addCompressed(imageDictionary(image, "DeviceGray"), std::move(alpha));
    dictionary.set("SMask", PdfNativeSaveValue::reference(mask));
  }
  return _update.addCompressed(std::move(dictionary), std::move(colour));
}
