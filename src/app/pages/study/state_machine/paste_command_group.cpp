/*
 * Turns a clipboard payload into add commands, choosing the branch by the payload's dynamic type.
 * Each branch computes the target centres with the caller's placing functions, clones the items
 * there and wraps the clones. Strokes, tapes and glyphs share one command per kind, while each
 * text box or picture gets a command of its own. A payload of another type leaves the group empty,
 * which callers can read as nothing to add.
 */
#include "pages/study/state_machine/paste_command_group.h"

#include "pages/command/command_add_beautified_handwriting_glyph.h"
#include "pages/command/command_add_draw_path.h"
#include "pages/command/command_add_picture_or_text.h"
#include "pages/command/command_add_tape.h"
#include "utils/clipboard/clipboard_draw_object_payload.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_tape_payload.h"

namespace {

using namespace paste_item_clones;

// Clones of items, each at its target.
template <typename Item, typename Clone, typename Where>
auto clonesAt(const std::vector<Item>& items, const std::vector<QPointF>& offsets, Clone clone, Where where) {
  // The call stands inside decltype and is never evaluated, so front() does no harm on an empty
  // list.
  std::vector<decltype(clone(items.front(), offsets.front()))> clones;
  // Stops at the shorter list: with three items and two offsets the third item is left out, as it
  // has no place.
  for (std::size_t i = 0; i < items.size() && i < offsets.size(); ++i) clones.push_back(clone(items[i], where(offsets[i])));
  return clones;
}

}  // namespace

PasteCommandGroup PasteCommandGroup::build(const ClipboardPayload& payload, const Placement& at,
                                           const std::function<QPointF(QPointF)>& placeSelected,
                                           const std::function<QPointF(QPointF)>& placeOffset, QPointF point) {
  PasteCommandGroup group;
  const auto addObject = [&](const TextOrPictureInfo& record, const std::optional<QByteArray>& bytes, QPointF centre) {
    // Only pictures need bytes; a text box without them goes on to be cloned.
    if (record.type == EDrawType::picture && !bytes) {
      ++group.picturesWithoutBytes;
      return;
    }
    auto command = std::make_shared<CommandAddPictureOrText>(cloneDrawObject(record, at, centre));
    // The clone of a picture has a new file name, so the bytes travel with the command for the
    // file to be written under that name.
    command->pictureBytes = bytes;
    group.commands.push_back(command);
  };
  const auto stroke = [&](const DrawPath& s, QPointF c) { return cloneDrawPath(s, at, c); };
  const auto tape = [&](const Tape& t, QPointF c) { return cloneTape(t, at, c); };
  if (const auto* selection = dynamic_cast<const ClipboardSelectionPayload*>(&payload)) {
    // The list of bytes may be shorter than the list of objects; a missing entry counts as no
    // bytes, which drops a picture but not a text box.
    for (std::size_t i = 0; i < selection->drawObjects.size() && i < selection->drawObjectOffsets.size(); ++i)
      addObject(selection->drawObjects[i],
                i < selection->drawObjectPictureBytes.size() ? selection->drawObjectPictureBytes[i] : std::nullopt,
                placeSelected(selection->drawObjectOffsets[i]));
    const auto strokes = clonesAt(selection->drawPaths, selection->drawPathOffsets, stroke, placeSelected);
    const auto tapes = clonesAt(selection->tapes, selection->tapeOffsets, tape, placeSelected);
    const auto glyphs = clonesAt(selection->glyphs, selection->glyphOffsets,
                                 [&](const BeautifiedHandwritingGlyph& g, QPointF c) { return cloneGlyph(g, at, c); },
                                 placeSelected);
    // No command is made for an empty kind, so that an empty commands list means that nothing can
    // be pasted.
    if (!strokes.empty()) group.commands.push_back(std::make_shared<CommandAddDrawPath>(strokes));
    if (!tapes.empty()) group.commands.push_back(std::make_shared<CommandAddTape>(tapes));
    if (!glyphs.empty()) group.commands.push_back(std::make_shared<CommandAddBeautifiedHandwritingGlyph>(glyphs));
  } else if (const auto* tapes = dynamic_cast<const ClipboardTapePayload*>(&payload)) {
    const auto clones = clonesAt(tapes->tapes, tapes->offsets, tape, placeOffset);
    if (!clones.empty()) group.commands.push_back(std::make_shared<CommandAddTape>(clones));
  } else if (const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(&payload)) {
    const auto clones = clonesAt(strokes->drawPaths, strokes->offsets, stroke, placeOffset);
    if (!clones.empty()) group.commands.push_back(std::make_shared<CommandAddDrawPath>(clones));
  } else if (const auto* object = dynamic_cast<const ClipboardDrawObjectPayload*>(&payload)) {
    // A single object has no offset to place, so it is centred on point itself.
    addObject(object->drawObject, object->pictureBytes, point);
  }
  return group;
}
