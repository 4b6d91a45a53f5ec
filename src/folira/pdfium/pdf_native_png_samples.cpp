/*
 * Takes the compressed samples out of a simple PNG without decoding them, and decodes them to
 * pixels on request. The first step walks the chunks, checks each CRC, joins the image data, and
 * gives up with an empty result as soon as something would make the stored samples differ from the
 * displayed picture. It does not inflate the data, so damage inside the zlib stream shows up only
 * in the second step, which inflates it and undoes the row filters from the top row down.
 */
#include "folira/pdfium/pdf_native_png_samples.h"

#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_native_flate.h"

#include <QtEndian>

#include <cstdlib>
#include <vector>

namespace {

constexpr QByteArrayView kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr int kGrey = 0;
constexpr int kRgb = 2;

// Both views point into the file's bytes and are valid only as long as those are.
struct Chunk {
  QByteArrayView type;
  QByteArrayView data;
};

// The chunk at `at`, none when it runs past the file or its CRC is wrong
// (a PNG decoder refuses such a file).
std::optional<Chunk> chunkAt(QByteArrayView file, qsizetype at) {
  // A chunk takes 12 bytes besides its data: length, type and CRC, four each. A file that ends
  // without IEND also stops here, as nothing is left to read.
  if (file.size() - at < 12) return std::nullopt;
  const quint32 length = qFromBigEndian<quint32>(file.data() + at);
  if (length > quint32(file.size() - at - 12)) return std::nullopt;
  // The CRC covers type and data but not the length. For the header chunk at 8 with 13 data bytes,
  // this spans 17 bytes from 12, the CRC sits at 29 and the next chunk starts at 33.
  const QByteArrayView typed = file.sliced(at + 4, 4 + qsizetype(length));
  if (PdfNativeFlate::checksum(typed) != qFromBigEndian<quint32>(file.data() + at + 8 + length)) return std::nullopt;
  return Chunk{typed.first(4), typed.sliced(4)};
}

// What a reader of the file would show other than its stored samples:
// transparency, a palette, an orientation.
bool changesPixels(QByteArrayView type) { return type == "tRNS" || type == "PLTE" || type == "eXIf"; }

// Picks the neighbour closest to left + up - upLeft, with ties going to left, then up. For 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and up is chosen.
unsigned char paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// One row's samples from its filtered bytes and the row above.
void unfilter(unsigned char filter, const unsigned char* in, const std::vector<unsigned char>& above,
              std::vector<unsigned char>& row, int bytesPerPixel) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Reads samples already restored in this same row, so the loop must run from left to right.
    // The first pixel has no left neighbour and uses 0.
    const int left = i >= std::size_t(bytesPerPixel) ? row[i - bytesPerPixel] : 0;
    const int upLeft = i >= std::size_t(bytesPerPixel) ? above[i - bytesPerPixel] : 0;
    int predicted = 0;
    switch (filter) {
      case 0: break;
      case 1: predicted = left; break;
      case 2: predicted = above[i]; break;
      // The sum is formed as an int and does not wrap: 200 and 101 give 150.
      case 3: predicted = (left + above[i]) / 2; break;
      case 4: predicted = paeth(left, above[i], upLeft); break;
      default: throw PdfException(QStringLiteral("PNG 图片数据有误"));
    }
    // The cast keeps the sum modulo 256, as PNG filters require: 200 + 100 becomes 44.
    row[i] = static_cast<unsigned char>(in[i] + predicted);
  }
}

}  // namespace

std::optional<PdfNativePngSamples> PdfNativePngSamples::of(QByteArrayView file) {
  if (!file.startsWith(kSignature)) return std::nullopt;
  const std::optional<Chunk> header = chunkAt(file, kSignature.size());
  if (!header || header->type != "IHDR" || header->data.size() != 13) return std::nullopt;
  const auto* fields = reinterpret_cast<const unsigned char*>(header->data.data());
  const quint32 width = qFromBigEndian<quint32>(fields);
  const quint32 height = qFromBigEndian<quint32>(fields + 4);
  const int depth = fields[8];
  const int colorType = fields[9];
  // Compression and filter method 0 are the only ones defined; 0 interlace
  // stores the rows in order.
  if (width == 0 || height == 0 || width > 1u << 24 || height > 1u << 24 || depth != 8 ||
      (colorType != kGrey && colorType != kRgb) || fields[10] != 0 || fields[11] != 0 || fields[12] != 0)
    return std::nullopt;
  PdfNativePngSamples samples{.width = int(width), .height = int(height), .colors = colorType == kRgb ? 3 : 1};
  // Starts right after the header chunk. Chunks that are neither image data nor listed in
  // changesPixels are skipped.
  for (qsizetype at = kSignature.size() + 12 + header->data.size();;) {
    const std::optional<Chunk> chunk = chunkAt(file, at);
    if (!chunk || changesPixels(chunk->type)) return std::nullopt;
    if (chunk->type == "IEND") break;
    // One zlib stream may be spread over several IDAT chunks, so their data is joined in file
    // order.
    if (chunk->type == "IDAT") samples.zlib += chunk->data;
    at += 12 + chunk->data.size();
  }
  if (samples.zlib.isEmpty()) return std::nullopt;
  return samples;
}

QByteArray PdfNativePngSamples::bgrx() const {
  const QByteArray rows = PdfNativeFlate::inflated(zlib);
  const std::size_t stride = std::size_t(width) * std::size_t(colors);
  // Each row needs one filter byte besides its samples: 100 x 2 RGB pixels need at least 602
  // bytes. Surplus bytes are ignored.
  if (std::size_t(rows.size()) < (stride + 1) * std::size_t(height)) throw PdfException(QStringLiteral("PNG 图片数据有误"));
  QByteArray pixels(qsizetype(width) * height * 4, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(pixels.data());
  // The row above the first one counts as all zeros.
  std::vector<unsigned char> above(stride, 0);
  std::vector<unsigned char> row(stride);
  const auto* in = reinterpret_cast<const unsigned char*>(rows.constData());
  for (int y = 0; y < height; ++y, in += stride + 1) {
    unfilter(in[0], in + 1, above, row, colors);
    for (std::size_t x = 0; x < std::size_t(width); ++x, out += 4) {
      const unsigned char* sample = row.data() + x * std::size_t(colors);
      // The indices serve both layouts: with 3 colours they are 2, 1 and 0, with 1 colour all are
      // 0, so grey is repeated in the three channels.
      out[0] = sample[colors - 1];
      out[1] = sample[colors / 2];
      out[2] = sample[0];
      out[3] = 0xff;
    }
    // The finished row becomes the one above for the next pass without copying. The old contents
    // left in row are overwritten before they are read.
    row.swap(above);
  }
  return pixels;
}
