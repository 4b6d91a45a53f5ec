/*
 * Encodes a tall picture as several JPEG files at once and splices them into one. encodeAsync()
 * cuts the height into bands of bandRows() rows and encodes each on the pool; joinBands() then
 * takes the files apart, keeps the first header, adds a restart interval of exactly one band and
 * strings the scans together with restart markers. This works only if the bands share the same
 * tables and frame, so when a check fails the join gives up and the whole picture is encoded in
 * one piece.
 */
#include "utils/banded_jpeg_writer.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageWriter>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr int preferredBandRows = 1024;
// Blocks are 8 pixels square; a sampling factor of up to 4 makes the
// largest group of blocks (the unit a restart interval counts) 32 rows tall.
constexpr int blockSide = 8;
constexpr int tallestUnitRows = 32;
constexpr int largestRestartInterval = 65535;

constexpr unsigned char markerStart = 0xFF;
constexpr unsigned char startOfImage = 0xD8;
constexpr unsigned char endOfImage = 0xD9;
constexpr unsigned char startOfScan = 0xDA;
constexpr unsigned char restartInterval = 0xDD;
constexpr unsigned char firstRestart = 0xD0;
constexpr int restartMarkers = 8;

unsigned char byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<unsigned char>(bytes.at(at)); }

int wordAt(const QByteArray& bytes, qsizetype at) { return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1); }

void appendWord(QByteArray& bytes, int value) {
  bytes.append(char(value >> 8));
  bytes.append(char(value & 0xFF));
}

// Baseline and extended sequential frames: one scan, decodable in bands.
bool isSequentialFrame(unsigned char marker) { return marker == 0xC0 || marker == 0xC1; }

// 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but do not start a frame: the first,
// for one, defines Huffman tables.
bool isOtherFrame(unsigned char marker) {
  return marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// One band's file taken apart: everything up to its scan's data, and the
// data up to the end marker.
struct BandFile {
  QByteArray header;
  qsizetype heightAt = 0;
  qsizetype scanHeaderAt = 0;
  int unitWidth = 0;
  int unitHeight = 0;
  QByteArray scan;
};

// Walks the segments after the start marker, each a two-byte marker and a length that counts its
// own two bytes, until the scan header; the rest up to the end marker is the scan's data.
std::optional<BandFile> parseBand(const QByteArray& file) {
  const qsizetype size = file.size();
  if (size < 4 || byteAt(file, 0) != markerStart || byteAt(file, 1) != startOfImage) return std::nullopt;
  if (byteAt(file, size - 2) != markerStart || byteAt(file, size - 1) != endOfImage) return std::nullopt;
  BandFile band;
  for (qsizetype at = 2; at + 4 <= size;) {
    if (byteAt(file, at) != markerStart) return std::nullopt;
    const unsigned char marker = byteAt(file, at + 1);
    const qsizetype end = at + 2 + wordAt(file, at + 2);
    // A restart interval already present would mean restart markers inside the scan, which would
    // clash with those the join adds.
    if (end > size || isOtherFrame(marker) || marker == restartInterval) return std::nullopt;
    if (isSequentialFrame(marker)) {
      // After marker and length come one byte of precision, height and width of two bytes each,
      // the component count, then three bytes per component with the sampling in the second.
      band.heightAt = at + 5;
      int widest = 1;
      int tallest = 1;
      for (int component = 0; component < byteAt(file, at + 9); ++component) {
        const unsigned char sampling = byteAt(file, at + 11 + 3 * component);
        widest = std::max(widest, sampling >> 4);
        tallest = std::max(tallest, sampling & 0x0F);
      }
      // With a largest sampling of 2 × 2 (0x22) a unit is 16 × 16 pixels.
      band.unitWidth = blockSide * widest;
      band.unitHeight = blockSide * tallest;
    }
    if (marker == startOfScan) {
      if (band.unitHeight == 0) return std::nullopt;
      band.header = file.left(end);
      band.scanHeaderAt = at;
      band.scan = file.mid(end, size - 2 - end);
      return band;
    }
    at = end;
  }
  return std::nullopt;
}

// Whether two bands were written with the same tables and frame, apart
// from their heights.
bool sameHeader(const BandFile& first, const BandFile& other) {
  if (other.header.size() != first.header.size() || other.heightAt != first.heightAt) return false;
  // The last band may be shorter, so the heights are made equal before the bytes are compared.
  QByteArray header = other.header;
  header[other.heightAt] = first.header[first.heightAt];
  header[other.heightAt + 1] = first.header[first.heightAt + 1];
  return header == first.header;
}

std::optional<QByteArray> joinBands(const std::vector<std::optional<QByteArray>>& files, QSize size, int rows) {
  std::vector<BandFile> bands;
  bands.reserve(files.size());
  for (const auto& file : files) {
    auto parsed = file ? parseBand(*file) : std::nullopt;
    if (!parsed) return std::nullopt;
    bands.push_back(std::move(*parsed));
  }
  const BandFile& first = bands.front();
  // Otherwise a band would end in padding rows in the middle of the picture.
  if (rows % first.unitHeight != 0) return std::nullopt;
  // Units in one band: at width 1000, 1024 rows and 16 × 16 units, 63 across times 64 down is
  // 4032.
  const qint64 interval = qint64((size.width() + first.unitWidth - 1) / first.unitWidth) * (rows / first.unitHeight);
  if (interval > largestRestartInterval) return std::nullopt;
  if (!std::all_of(bands.begin(), bands.end(), [&](const BandFile& band) { return sameHeader(first, band); }))
    return std::nullopt;
  QByteArray joined = first.header.left(first.scanHeaderAt);
  // The height lies before the scan header, so its offset still holds in the shortened header.
  joined[first.heightAt] = char(size.height() >> 8);
  joined[first.heightAt + 1] = char(size.height() & 0xFF);
  joined.append(char(markerStart));
  joined.append(char(restartInterval));
  appendWord(joined, 4);
  appendWord(joined, int(interval));
  joined.append(first.header.mid(first.scanHeaderAt));
  const qsizetype scans = std::accumulate(bands.begin(), bands.end(), qsizetype(0),
                                          [](qsizetype sum, const BandFile& band) { return sum + band.scan.size() + 2; });
  joined.reserve(joined.size() + scans);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    joined.append(bands[i].scan);
    joined.append(char(markerStart));
    // Restart markers run from 0xD0 to 0xD7 and start over: of ten bands, bands 0 and 8 both end
    // in 0xD0, and band 9 in the end marker.
    joined.append(char(i + 1 < bands.size() ? firstRestart + i % restartMarkers : endOfImage));
  }
  return joined;
}

}  // namespace

int BandedJpegWriter::bandRows(int width) {
  // Counts the smallest units, 8 pixels wide, so larger ones fit as well. At width 20000, 2500
  // blocks across allow 26 block rows or 208 pixel rows, rounded down to 192.
  const int blocksAcross = std::max(1, (width + blockSide - 1) / blockSide);
  const int fittingRows = largestRestartInterval / blocksAcross * blockSide;
  return std::max(tallestUnitRows, std::min(preferredBandRows, fittingRows) / tallestUnitRows * tallestUnitRows);
}

std::optional<QByteArray> BandedJpegWriter::encode(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(quality);
  if (!writer.write(image) || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<QByteArray>> BandedJpegWriter::encodeAsync(QSize size, int quality, Band band) {
  if (size.isEmpty()) co_return std::nullopt;
  const auto whole = [=] { return encode(band(0, size.height()), quality); };
  const int rows = bandRows(size.width());
  if (size.height() <= rows) co_return co_await QtConcurrent::run(whole);
  // One job per band: a job that waited for others on the pool could wait
  // for ever when they queue behind it.
  std::vector<QFuture<std::optional<QByteArray>>> jobs;
  for (int top = 0; top < size.height(); top += rows) {
    const int height = std::min(rows, size.height() - top);
    jobs.push_back(QtConcurrent::run([=] { return encode(band(top, height), quality); }));
  }
  std::vector<std::optional<QByteArray>> files;
  files.reserve(jobs.size());
  // Awaited in the order of the bands, so the files stay top to bottom whichever finishes first.
  for (auto& job : jobs) files.push_back(co_await job);
  auto joined = co_await QtConcurrent::run([files = std::move(files), size, rows] { return joinBands(files, size, rows); });
  // An encoder that writes what cannot be joined still writes the whole.
  if (!joined) joined = co_await QtConcurrent::run(whole);
  co_return joined;
}
