/*
 * Encodes and decodes what passes between the reader pool and its processes: a request one way, a
 * page count and then page frames the other. readPageCount and readBlock read inside transactions,
 * so a message that has arrived only in part stays in the stream for a later call. A frame's body
 * remains bytes until pageOf decodes it, in the same field order as writeTo. Number vectors and
 * the geometry travel as raw memory, so both ends must share the same type layouts.
 */
#include "folira/pdfium/pdf_text_reader_protocol.h"

#include "folira/pdfium/pdf_float_rects.h"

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
  // The count is checked before it sizes the vector. A bad one marks the stream as failed, and
  // since that status sticks, callers can check once after their last read.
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

// With firstPage 2, step 3, ten pages and page 5 skipped, this gives 2 and 8. A step of 0 would
// loop forever; decode refuses one.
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
  stream << query << qint32(firstPage) << qint32(step) << qint32(window);
  writeReaderValues(stream, skipped);
  return bytes;
}

std::optional<PdfTextReaderProtocol::Request> PdfTextReaderProtocol::Request::decode(const QByteArray& bytes) {
  QDataStream stream(bytes);
  Request request;
  qint32 firstPage = 0;
  qint32 step = 0;
  qint32 window = 0;
  stream >> request.query >> firstPage >> step >> window;
  request.firstPage = firstPage;
  request.step = step;
  request.window = window;
  request.skipped = readReaderValues<int>(stream);
  if (stream.status() != QDataStream::Ok || firstPage < 1 || step < 1 || window < 1) return std::nullopt;
  return request;
}

void PdfTextReaderProtocol::writePageCount(QDataStream& stream, int pageCount) { stream << qint32(pageCount); }

std::optional<int> PdfTextReaderProtocol::readPageCount(QDataStream& stream) {
  stream.startTransaction();
  qint32 pageCount = 0;
  stream >> pageCount;
  if (!stream.commitTransaction()) return std::nullopt;
  return pageCount;
}

void PdfTextReaderProtocol::Frame::writeTo(QDataStream& stream) const {
  QByteArray body;
  QDataStream bodyStream(&body, QIODevice::WriteOnly);
  // A frame without a page still goes out, its body just this false, so the receiver learns that
  // the page was handled.
  bodyStream << bool(page);
  if (page) {
    bodyStream.writeRawData(reinterpret_cast<const char*>(&page->geometry), sizeof(PdfPageGeometry));
    bodyStream << page->text.fullText;
    writeReaderValues(bodyStream, page->text.fragments);
    // Half the bytes through the pipe when floats hold the boxes exactly.
    const std::optional<std::vector<PdfFloatRects::Rect>> floats = PdfFloatRects::of(page->text.charRects);
    // Tells pageOf which element type follows, as the two differ in size.
    bodyStream << floats.has_value();
    if (floats) {
      writeReaderValues(bodyStream, *floats);
    } else {
      writeReaderValues(bodyStream, page->text.charRects);
    }
  }
  // The byte array carries its own length, which lets readBlock collect a body without knowing its
  // fields.
  stream << qint32(pageNumber) << body;
}

std::optional<PdfTextReaderProtocol::Frame::Block> PdfTextReaderProtocol::Frame::readBlock(QDataStream& stream) {
  stream.startTransaction();
  qint32 pageNumber = 0;
  Block block;
  stream >> pageNumber >> block.body;
  block.pageNumber = pageNumber;
  // Until the whole body has arrived the commit fails and returns the stream to the frame's start,
  // so no bytes are lost.
  if (!stream.commitTransaction()) return std::nullopt;
  return block;
}

std::optional<PdfTextReaderProtocol::Frame::Page> PdfTextReaderProtocol::Frame::pageOf(const QByteArray& body) {
  static_assert(std::is_trivially_copyable_v<PdfPageGeometry>);
  QDataStream stream(body);
  bool hasPage = false;
  stream >> hasPage;
  if (!hasPage) return std::nullopt;
  Page page;
  if (stream.readRawData(reinterpret_cast<char*>(&page.geometry), sizeof(PdfPageGeometry)) !=
      int(sizeof(PdfPageGeometry)))
    return std::nullopt;
  stream >> page.text.fullText;
  page.text.fragments = readReaderValues<int>(stream);
  bool floats = false;
  stream >> floats;
  page.text.charRects = floats ? PdfFloatRects::expanded(readReaderValues<PdfFloatRects::Rect>(stream))
                               : readReaderValues<PdfRect>(stream);
  if (stream.status() != QDataStream::Ok) return std::nullopt;
  return page;
}
