/*
 * Builds a PDF by hand from JPEG files, one page each. write reads a JPEG, takes its pixel size
 * and component count from frameOf, and sends the page, content and image objects through
 * PdfObjectStream, which counts the bytes so that the cross-reference table can name each object's
 * offset. The page tree and the catalogue follow the pages, and finish writes the table last. The
 * output is a QSaveFile, so an error before commit leaves an existing file at the path as it was.
 */
#include "services/jpeg_pages_pdf_writer.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct JpegFrame {
  int width = 0;
  int height = 0;
  int components = 0;
};

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// The casts come first because char may be signed, and a byte above 0x7F would widen to a negative
// number. Bytes 0x01 0x2C give 300. The caller checks that at + 1 lies inside the bytes.
int bigEndian16(const QByteArray& bytes, qsizetype at) {
  return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]);
}

// The size and colour components from the JPEG's frame header; none when
// the bytes hold no frame this writer can place.
std::optional<JpegFrame> frameOf(const QByteArray& bytes) {
  if (bytes.size() < 4 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8) return std::nullopt;
  qsizetype at = 2;
  while (at + 4 <= bytes.size()) {
    if (quint8(bytes[at]) != 0xFF) return std::nullopt;
    const quint8 marker = quint8(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const int length = bigEndian16(bytes, at + 2);
    // Baseline, extended and progressive Huffman frames.
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      // Counted from at: marker 2 bytes, length 2, precision 1, height 2, width 2, component count
      // 1. That makes ten bytes, with the height at 5, the width at 7 and the components at 9.
      if (at + 4 + 6 > bytes.size()) return std::nullopt;
      const JpegFrame frame{bigEndian16(bytes, at + 7), bigEndian16(bytes, at + 5), quint8(bytes[at + 9])};
      if (frame.width <= 0 || frame.height <= 0 || (frame.components != 1 && frame.components != 3)) return std::nullopt;
      return frame;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data or end before any frame
    // The length counts its own two bytes but not the marker's, so a segment of length 16 at 2
    // leads to 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// PDF objects written in order, each offset kept for the cross-reference
// table.
class PdfObjectStream {
 public:
  explicit PdfObjectStream(QSaveFile& file) : _file(file) { put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

  void beginObject(int number) {
    // Objects may begin in any order; the table grows to the highest number. Each number up to it
    // has to be begun before finish, which writes an entry for every one.
    _offsets.resize(std::max<std::size_t>(_offsets.size(), number + 1));
    _offsets[number] = _written;
    put(std::to_string(number) + " 0 obj\n");
  }
  void put(const std::string& text) { putBytes(QByteArray::fromStdString(text)); }
  void putBytes(const QByteArray& bytes) {
    if (_file.write(bytes) != bytes.size()) fail("PDF 文件无法写入：" + _file.errorString());
    // Each byte of the file has to be counted here, or the offsets after it would point to the
    // wrong place.
    _written += bytes.size();
  }
  void finish(int rootObject) {
    const qint64 table = _written;
    std::string xref = "xref\n0 " + std::to_string(_offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < _offsets.size(); ++i) {
      // An entry is exactly 20 bytes, as the format demands, and the 21st char holds the
      // terminator.
      char entry[21];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(_offsets[i]));
      xref += entry;
    }
    put(xref + "trailer\n<< /Size " + std::to_string(_offsets.size()) + " /Root " + std::to_string(rootObject) +
        " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
  }

 private:
  QSaveFile& _file;
  qint64 _written = 0;
  std::vector<qint64> _offsets{0};
};

std::string number(double value) {
  char text[32];
  // Fixed notation, since PDF numbers have no exponent form: 595.276 becomes 595.2760.
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

}  // namespace

void JpegPagesPdfWriter::write(const QString& outputPath, const std::vector<Page>& pages) {
  if (pages.empty()) fail(QStringLiteral("没有可写入的页面"));
  QSaveFile file(outputPath);
  if (!file.open(QIODevice::WriteOnly)) fail("PDF 文件无法写入：" + file.errorString());
  PdfObjectStream pdf(file);
  // 1 the catalogue, 2 the page tree, then three objects a page: the page,
  // its content and its image.
  const auto pageObject = [](std::size_t index) { return int(3 + index * 3); };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& page = pages[i];
    QFile jpeg(page.jpegPath);
    if (!jpeg.open(QIODevice::ReadOnly)) fail("页面图像读取失败：" + page.jpegPath);
    const QByteArray bytes = jpeg.readAll();
    if (bytes.isEmpty()) fail("页面图像为空：" + page.jpegPath);
    const std::optional<JpegFrame> frame = frameOf(bytes);
    if (!frame) fail("页面图像不是 JPEG：" + page.jpegPath);
    const int object = pageObject(i);
    const std::string width = number(page.width), height = number(page.height);
    pdf.beginObject(object);
    pdf.put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height + "] /Resources << /XObject << /P " +
            std::to_string(object + 2) + " 0 R >> >> /Contents " + std::to_string(object + 1) + " 0 R >>\nendobj\n");
    // An image fills the unit square, so scaling by the page's width and height stretches it over
    // the whole page, whatever its pixel size.
    const std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /P Do Q\n";
    pdf.beginObject(object + 1);
    pdf.put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    pdf.beginObject(object + 2);
    pdf.put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(frame->width) + " /Height " +
            std::to_string(frame->height) + " /ColorSpace " + (frame->components == 1 ? "/DeviceGray" : "/DeviceRGB") +
            " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(bytes.size()) + " >>\nstream\n");
    pdf.putBytes(bytes);
    pdf.put("\nendstream\nendobj\n");
  }
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(pageObject(i)) + " 0 R ";
  // The pages already named object 2 as their parent. References go by number, so it may be
  // written after them.
  pdf.beginObject(2);
  pdf.put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>\nendobj\n");
  pdf.beginObject(1);
  pdf.put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  pdf.finish(1);
  if (!file.commit()) fail("PDF 文件无法写入：" + file.errorString());
}
