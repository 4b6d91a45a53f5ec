#include "folira/pdfium/pdf_text_reader_protocol.h"

#include <QDataStream>
#include <QIODevice>

#include <type_traits>
#include <unordered_set>

namespace {

// Far above the characters of any page, low enough that a damaged count
// cannot ask for gigabytes.
constexpr qint64 kMaxFrameValues = qint64(1) << 22;

template <typename Value>
void writeReaderValues(QDataStream& stream, const std::vector<Value>& values) {
  stream << qint64(values.size());
  stream.writeRawData(reinterpret_cast<const char*>(values.data()), int(values.size() * sizeof(Value)));
}

template <typename Value>
std::vector<Value> readReaderValues(QDataStream& stream) {
  static_assert(std::is_trivially_copyable_v<Value>);
  qint64 count = 0;
  stream >> count;
  if (stream.status() != QDataStream::Ok || count < 0 || count > kMaxFrameValues) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return {};
  }
  std::vector<Value> values(static_cast<size_t>(count));
  const int bytes = int(values.size() * sizeof(Value));
  if (stream.readRawData(reinterpret_cast<char*>(values.data()), bytes) != bytes)
    stream.setStatus(QDataStream::ReadPastEnd);
  return values;
}

}  // namespace

std::vector<int> PdfTextReaderProtocol::Request::pagesOf(int pageCount) const {
  const std::unordered_set<int> left(skipped.begin(), skipped.end());
  std::vector<int> pages;
  for (int page = firstPage; page <= pageCount; page += step) {
    if (!left.contains(page)) pages.push_back(page);
  }
  return pages;
}

QByteArray PdfTextReaderProtocol::Request::encode() const {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << query << qint32(firstPage) << qint32(step);
  writeReaderValues(stream, skipped);
  return bytes;
}

std::optional<PdfTextReaderProtocol::Request> PdfTextReaderProtocol::Request::decode(const QByteArray& bytes) {
  QDataStream stream(bytes);
  Request request;
  qint32 firstPage = 0;
  qint32 step = 0;
  stream >> request.query >> firstPage >> step;
  request.firstPage = firstPage;
  request.step = step;
  request.skipped = readReaderValues<int>(stream);
  if (stream.status() != QDataStream::Ok || firstPage < 1 || step < 1) return std::nullopt;
  return request;
}

void PdfTextReaderProtocol::Frame::writeTo(QDataStream& stream) const {
  QByteArray body;
  QDataStream bodyStream(&body, QIODevice::WriteOnly);
  bodyStream << bool(text);
  if (text) {
    bodyStream << text->fullText;
    writeReaderValues(bodyStream, text->fragments);
    writeReaderValues(bodyStream, text->charRects);
  }
  stream << qint32(pageNumber) << body;
}

std::optional<PdfTextReaderProtocol::Frame::Block> PdfTextReaderProtocol::Frame::readBlock(QDataStream& stream) {
  stream.startTransaction();
  qint32 pageNumber = 0;
  Block block;
  stream >> pageNumber >> block.body;
  block.pageNumber = pageNumber;
  if (!stream.commitTransaction()) return std::nullopt;
  return block;
}

std::optional<PdfPageTextBuilder::Result> PdfTextReaderProtocol::Frame::textOf(const QByteArray& body) {
  QDataStream stream(body);
  bool hasText = false;
  stream >> hasText;
  if (!hasText) return std::nullopt;
  PdfPageTextBuilder::Result text;
  stream >> text.fullText;
  text.fragments = readReaderValues<int>(stream);
  text.charRects = readReaderValues<PdfRect>(stream);
  if (stream.status() != QDataStream::Ok) return std::nullopt;
  return text;
}
