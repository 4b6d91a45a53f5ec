/*
 * Copies selected records into a new payload with each one's centre relative to the anchor, and
 * splits pasted text into styled characters. Both public builders go through buildPayload and
 * differ only in the function that carries a centre into the space of the copy: the page version
 * takes it from the caller, the canvas version leaves the point as it is. copyItems then fills
 * each list and its offsets in one pass, which keeps them paired by index.
 */
#include "utils/clipboard/clipboard_payload_factory.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <stdexcept>

namespace {

// Strokes come as shared pointers, the other records by value; the two overloads let copyItems
// read both. The pointer is dereferenced unchecked, so it must not be null.
const DrawPath& recordOf(const std::shared_ptr<DrawPath>& stroke) { return *stroke; }

template <typename Record>
const Record& recordOf(const Record& record) {
  return record;
}

// The copies of a list of records (or of strokes held by the store) and the
// offsets of their centres.
template <typename Items, typename Record, typename Centre>
void copyItems(const Items& items, const Centre& centreInCopySpace, QPointF anchor, std::vector<Record>& copies,
               ClipboardOffsets& offsets) {
  copies.reserve(items.size());
  offsets.reserve(items.size());
  for (const auto& item : items) {
    const Record& record = recordOf(item);
    copies.push_back(record.copyWith());
    // A centre at (30, 40) with the anchor at (10, 10) gives the offset (20, 30).
    offsets.push_back(centreInCopySpace(record) - anchor);
  }
}

}  // namespace

std::shared_ptr<const ClipboardSelectionPayload> ClipboardPayloadFactory::buildSelectionPayload(
    QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
    const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
    const PageToDocument& defaultToDocument, const std::vector<Tape>& tapes) {
  return buildPayload(anchor, pictureBytes, objects, strokes, glyphs, tapes, defaultToDocument);
}

std::shared_ptr<const ClipboardSelectionPayload> ClipboardPayloadFactory::buildCanvasSelectionPayload(
    QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
    const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
    const std::vector<Tape>& tapes) {
  // Canvas records and the anchor already share one space, so the page number plays no part.
  return buildPayload(anchor, pictureBytes, objects, strokes, glyphs, tapes,
                      [](QPointF centre, qint64) { return centre; });
}

std::shared_ptr<const ClipboardSelectionPayload> ClipboardPayloadFactory::buildPayload(
    QPointF anchor, const PictureBytes& pictureBytes, const std::vector<TextOrPictureInfo>& objects,
    const DrawPathList& strokes, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
    const std::vector<Tape>& tapes, const ToCopySpace& toCopySpace) {
  // Paste pairs the n-th picture with the n-th object.
  if (pictureBytes.size() != objects.size()) {
    throw std::invalid_argument("ClipboardPayloadFactory: one picture entry per object is needed");
  }
  auto payload = std::make_shared<ClipboardSelectionPayload>();
  copyItems(
      strokes, [&](const DrawPath& stroke) { return toCopySpace(centreOf(stroke), stroke.pageNumber); }, anchor,
      payload->drawPaths, payload->drawPathOffsets);
  copyItems(
      objects,
      [&](const TextOrPictureInfo& object) { return toCopySpace({object.offsetX, object.offsetY}, object.pageNumber); },
      anchor, payload->drawObjects, payload->drawObjectOffsets);
  // The entries keep the order of the objects, as copyItems does, so the same index finds a
  // picture object and its bytes.
  payload->drawObjectPictureBytes = pictureBytes;
  // The midpoint is taken in the tape's own space and mapped afterwards: ends (0, 0) and (10, 4)
  // send (5, 2) to toCopySpace.
  copyItems(
      tapes, [&](const Tape& tape) { return toCopySpace((tape.start + tape.end) / 2, tape.pageNumber); }, anchor,
      payload->tapes, payload->tapeOffsets);
  copyItems(
      glyphs,
      [&](const BeautifiedHandwritingGlyph& glyph) {
        return toCopySpace({glyph.offsetX, glyph.offsetY}, glyph.pageNumber);
      },
      anchor, payload->glyphs, payload->glyphOffsets);
  return payload;
}

QPointF ClipboardPayloadFactory::centreOf(const DrawPath& stroke) {
  const QPointF offset(stroke.offsetXOfPage, stroke.offsetYOfPage);
  const std::vector<StrokePoint>& points = stroke.pointList()->points();
  // minmax_element over no points gives end iterators, which must not be dereferenced below.
  if (points.empty()) return offset;
  const auto [left, right] = std::minmax_element(points.begin(), points.end(),
                                                 [](const StrokePoint& a, const StrokePoint& b) { return a.x < b.x; });
  const auto [top, bottom] = std::minmax_element(points.begin(), points.end(),
                                                 [](const StrokePoint& a, const StrokePoint& b) { return a.y < b.y; });
  // Points are relative to the stroke's offset. With offset (100, 50), x from 2 to 6 and y from 1
  // to 5, the centre is (104, 53). The stroke's width does not count.
  return offset + QPointF((left->x + right->x) / 2, (top->y + bottom->y) / 2);
}

StyledCharacterList ClipboardPayloadFactory::buildCharsFromPlainText(const QString& text, const TextStyle& style) {
  StyledCharacterList characters;
  QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  // The finder starts at 0, so the first step already gives the end of the first cluster; -1 means
  // the text is used up, at once for empty text. A letter, its combining mark and an "x" give
  // boundaries 2 and 3, hence two characters.
  while (boundaries.toNextBoundary() != -1) {
    const qsizetype end = boundaries.position();
    characters.emplace_back(text.mid(start, end - start), style);
    start = end;
  }
  return characters;
}
