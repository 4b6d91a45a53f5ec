/*
 * Rebuilds a clipboard payload in another coordinate space. convert finds the concrete payload
 * type by dynamic_cast, and convertEach then runs the matching item function over each list and
 * scales the offsets beside it. The source is only read, since a payload may be shared; a
 * converted payload is a new object, while a kind that no cast matches returns as the same
 * pointer.
 */
#include "utils/clipboard/clipboard_coordinate_converter.h"

#include "utils/clipboard/clipboard_draw_object_payload.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_tape_payload.h"

namespace {

// Each item with its own reference point, both converted by its own
// factor, so a payload that mixes spaces is handled item by item.
template <typename Item, typename Convert, typename SpaceOf>
void convertEach(const std::vector<Item>& items, const ClipboardOffsets& offsets, EPositionType target,
                 Convert convert, SpaceOf spaceOf, std::vector<Item>& convertedItems, ClipboardOffsets& convertedOffsets) {
  // Items and offsets belong together by index. Offsets may run short: three items with two
  // offsets give three items and two offsets, and index i still means the same item. Offsets
  // beyond the last item are dropped.
  for (std::size_t i = 0; i < items.size(); ++i) {
    convertedItems.push_back(convert(items[i], target));
    if (i < offsets.size())
      convertedOffsets.push_back(offsets[i] * ClipboardCoordinateConverter::_factor(spaceOf(items[i]), target));
  }
}

// A tape names its space coordinateSpace, the other items positionType; these readers let one
// template serve all four.
EPositionType spaceOfPath(const DrawPath& stroke) { return stroke.positionType; }
EPositionType spaceOfObject(const TextOrPictureInfo& object) { return object.positionType; }
EPositionType spaceOfTape(const Tape& tape) { return tape.coordinateSpace; }
EPositionType spaceOfGlyph(const BeautifiedHandwritingGlyph& glyph) { return glyph.positionType; }

}  // namespace

// Only canvas is tested by name, and any other target is taken to be in points. One inch shows
// both directions: 72 points become 25.4 on a canvas, and 25.4 millimetres become 72 on a page.
double ClipboardCoordinateConverter::_factor(EPositionType from, EPositionType target) {
  if (from == target) return 1;
  return target == EPositionType::canvas ? millimetresPerPoint : pointsPerMillimetre;
}

DrawPath ClipboardCoordinateConverter::_path(const DrawPath& stroke, EPositionType target) {
  const double f = _factor(stroke.positionType, target);
  // A stroke already in the target space keeps its list, and with it the
  // smoothing and geometry found for those points.
  std::optional<DrawPath::Points> points;
  // The exact comparison is sound: _factor returns the literal 1 for equal spaces and otherwise
  // about 0.353 or 2.835, so rounding cannot blur the cases.
  if (f != 1) {
    std::vector<StrokePoint> scaled;
    scaled.reserve(stroke.pointList()->size());
    // Pressure is not a length and stays as it is.
    for (const StrokePoint& p : stroke.pointList()->points()) scaled.push_back({p.x * f, p.y * f, p.pressure});
    points = StrokePointList::make(std::move(scaled));
  }
  // Points, offset and box change by the same factor in one copy, so they keep fitting each other.
  DrawPath converted = stroke.copyWith({.points = points,
                                        .positionType = target,
                                        .offsetXOfPage = stroke.offsetXOfPage * f,
                                        .offsetYOfPage = stroke.offsetYOfPage * f,
                                        .width = stroke.width * f,
                                        .height = stroke.height * f});
  // Has to come after the scaling, when points, offset and box are all in the target space.
  converted.repairMissingDimensions();
  return converted;
}

TextOrPictureInfo ClipboardCoordinateConverter::_object(const TextOrPictureInfo& object, EPositionType target) {
  const double f = _factor(object.positionType, target);
  TextOrPictureInfo converted = object.copyWith({.positionType = target,
                                                 .offsetX = object.offsetX * f,
                                                 .offsetY = object.offsetY * f,
                                                 .width = object.width * f,
                                                 .height = object.height * f});
  // Only text carries sizes inside its characters, and at factor 1 they are already right.
  if (object.type != EDrawType::text || f == 1) return converted;
  // A character without a size keeps none.
  StyledCharacterList characters = object.eachChars;
  // The loop changes a copy of the list, so the source keeps its sizes. A 12 point character going
  // to a canvas gets 12 * 25.4 / 72, about 4.23.
  for (StyledCharacter& character : characters)
    if (character.style.fontSize) character.style.fontSize = *character.style.fontSize * f;
  converted.updateChars(characters);
  return converted;
}

Tape ClipboardCoordinateConverter::_tape(const Tape& tape, EPositionType target) {
  const double f = _factor(tape.coordinateSpace, target);
  // Scaling both ends also scales the length: from (0, 0) to (144, 0) in points becomes (0, 0) to
  // (50.8, 0) in millimetres.
  return tape.copyWith({.start = tape.start * f, .end = tape.end * f, .coordinateSpace = target});
}

BeautifiedHandwritingGlyph ClipboardCoordinateConverter::_glyph(const BeautifiedHandwritingGlyph& glyph,
                                                                EPositionType target) {
  const double f = _factor(glyph.positionType, target);
  // The font size follows the box, or the glyph would no longer fit it: size 36 in a box 36 points
  // high becomes 12.7 in a box of 12.7.
  return glyph.copyWith({.positionType = target,
                         .fontSize = glyph.fontSize * f,
                         .offsetX = glyph.offsetX * f,
                         .offsetY = glyph.offsetY * f,
                         .width = glyph.width * f,
                         .height = glyph.height * f});
}

std::shared_ptr<const ClipboardPayload> ClipboardCoordinateConverter::convert(
    std::shared_ptr<const ClipboardPayload> payload, EPositionType target) {
  if (const auto* selection = dynamic_cast<const ClipboardSelectionPayload*>(payload.get())) {
    auto converted = std::make_shared<ClipboardSelectionPayload>();
    convertEach(selection->drawPaths, selection->drawPathOffsets, target, _path, spaceOfPath, converted->drawPaths,
                converted->drawPathOffsets);
    convertEach(selection->drawObjects, selection->drawObjectOffsets, target, _object, spaceOfObject,
                converted->drawObjects, converted->drawObjectOffsets);
    // The bytes have no geometry and are copied unchanged; convertEach keeps the order and number
    // of the objects they belong to.
    converted->drawObjectPictureBytes = selection->drawObjectPictureBytes;
    convertEach(selection->tapes, selection->tapeOffsets, target, _tape, spaceOfTape, converted->tapes,
                converted->tapeOffsets);
    convertEach(selection->glyphs, selection->glyphOffsets, target, _glyph, spaceOfGlyph, converted->glyphs,
                converted->glyphOffsets);
    return converted;
  }
  if (const auto* tapes = dynamic_cast<const ClipboardTapePayload*>(payload.get())) {
    std::vector<Tape> items;
    ClipboardOffsets offsets;
    convertEach(tapes->tapes, tapes->offsets, target, _tape, spaceOfTape, items, offsets);
    return std::make_shared<ClipboardTapePayload>(std::move(items), std::move(offsets));
  }
  if (const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(payload.get())) {
    std::vector<DrawPath> items;
    ClipboardOffsets offsets;
    convertEach(strokes->drawPaths, strokes->offsets, target, _path, spaceOfPath, items, offsets);
    return std::make_shared<ClipboardDrawPathPayload>(std::move(items), std::move(offsets));
  }
  // A single object is stored without an offset, so only its own geometry is converted.
  if (const auto* object = dynamic_cast<const ClipboardDrawObjectPayload*>(payload.get()))
    return std::make_shared<ClipboardDrawObjectPayload>(_object(object->drawObject, target), object->pictureBytes);
  // A null payload also ends here, because dynamic_cast of a null pointer gives null, and it comes
  // back as null.
  return payload;
}
