// The recording operations of CommandManager: each builds one group when
// its turn on the serial chain comes, so that it sees the state after every
// operation queued before it.
#include "pages/command/command_add_draw_path.h"
#include "pages/command/command_add_picture_or_text.h"
#include "pages/command/command_add_tape.h"
#include "pages/command/command_delete_picture_or_text.h"
#include "pages/command/command_delete_tape.h"
#include "pages/command/command_group_of.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_update_beautified_handwriting_glyph.h"
#include "pages/command/command_update_draw_object_locked.h"
#include "pages/command/command_update_draw_object_text.h"
#include "pages/command/command_update_draw_object_transform.h"
#include "pages/command/command_update_draw_path.h"
#include "pages/command/command_update_kuotu.h"
#include "pages/command/command_update_tape.h"
#include "pages/command/command_update_vertical_margins.h"
#include "pages/command/tape_keys.h"

namespace {

// Copies of the strokes, so that what is recorded is the selection as it is
// now.
DrawPathList strokeCopiesOf(const DrawPathList& strokes) {
  // Each stroke becomes a new DrawPath. Copying the list alone would copy shared pointers, and
  // later edits of the selection would then change what was recorded.
  DrawPathList copies;
  copies.reserve(strokes.size());
  for (const auto& stroke : strokes) copies.push_back(std::make_shared<DrawPath>(stroke->copyWith()));
  return copies;
}

// Picks the seven fields that say where an object lies, how large it is and how far it is turned.
// Its text isn't part of a placement and needs a command of its own.
CommandUpdateDrawObjectTransform::Placement placementOf(const TextOrPictureInfo& object) {
  return {.positionType = object.positionType,
          .offsetX = object.offsetX,
          .offsetY = object.offsetY,
          .pageNumber = object.pageNumber,
          .width = object.width,
          .height = object.height,
          .radian = object.radian};
}

}  // namespace

QCoro::Task<bool> CommandManager::commandAddDrawPathAsync(DrawPathList strokes) {
  return _recordAsync([strokes = std::move(strokes)] { return groupOf<CommandAddDrawPath>(strokes); });
}

QCoro::Task<bool> CommandManager::commandAddTapeAsync(std::vector<Tape> tapes) {
  return _recordAsync([tapes = std::move(tapes)] { return groupOf<CommandAddTape>(tapes); });
}

QCoro::Task<bool> CommandManager::commandDeleteTapeAsync(std::vector<Tape> tapes) {
  // The keys are worked out in the capture, so at the call and not at the turn. The closure holds
  // the keys alone and not the tapes themselves.
  return _recordAsync([keys = tapeKeysOf(tapes)] { return groupOf<CommandDeleteTape>(keys); });
}

QCoro::Task<bool> CommandManager::commandAddPictureOrTextAsync(TextOrPictureInfo object) {
  return _recordAsync([object = std::move(object)] { return groupOf<CommandAddPictureOrText>(object); });
}

QCoro::Task<bool> CommandManager::commandDeletePictureOrTextAsync(QString filePathName, QString objectId) {
  // Only the file and the id are kept, so the object itself isn't captured as it looked at the
  // call.
  return _recordAsync([filePathName = std::move(filePathName), objectId = std::move(objectId)] {
    return groupOf<CommandDeletePictureOrText>(filePathName, objectId);
  });
}

QCoro::Task<bool> CommandManager::commandUpdateDrawObjectLockedAsync(QString objectId, QString filePathName,
                                                                     bool isLocked) {
  // The file comes first for the command but second for this method; both are QString.
  return _recordAsync([objectId = std::move(objectId), filePathName = std::move(filePathName), isLocked] {
    return groupOf<CommandUpdateDrawObjectLocked>(filePathName, objectId, isLocked);
  });
}

QCoro::Task<bool> CommandManager::commandUpdateDrawObjectTextAsync(StyledCharacterList chars, QString objectId,
                                                                   QString filePathName, double height, double width) {
  // Width comes before height for the command, height before width in this method. With two
  // doubles side by side, a swap would compile and silently turn a wide box into a tall one.
  return _recordAsync(
      [chars = std::move(chars), objectId = std::move(objectId), filePathName = std::move(filePathName), height,
       width] { return groupOf<CommandUpdateDrawObjectText>(filePathName, objectId, chars, width, height); });
}

QCoro::Task<bool> CommandManager::commandUpdateDrawObjectTransformAsync(QString objectId, QString filePathName,
                                                                        qint64 pageNumber,
                                                                        std::optional<StyledCharacterList> chars,
                                                                        double height, double offsetX, double offsetY,
                                                                        double radian, double width) {
  return _recordAsync([=] {
    CommandGroup group = groupOf<CommandUpdateDrawObjectTransform>(
        filePathName, objectId,
        CommandUpdateDrawObjectTransform::Placement{.positionType = EPositionType::pdfPage,
                                                    .offsetX = offsetX,
                                                    .offsetY = offsetY,
                                                    .pageNumber = pageNumber,
                                                    .width = width,
                                                    .height = height,
                                                    .radian = radian});
    // Without chars only the placement is recorded. With them, a text command joins the same group
    // and carries the same width and height, so that text and box agree.
    if (chars)
      group.push_back(std::make_shared<CommandUpdateDrawObjectText>(filePathName, objectId, *chars, width, height));
    return group;
  });
}

QCoro::Task<bool> CommandManager::commandSetVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                                 qint64 kuotuTop, DocumentPageMargins pageMargins) {
  // The command takes the top value before the bottom one, the reverse of this method. Both are
  // qint64.
  return _recordAsync(
      [filePathName = std::move(filePathName), kuotuBottom, kuotuTop, pageMargins = std::move(pageMargins)] {
        return groupOf<CommandUpdateVerticalMargins>(filePathName, kuotuTop, kuotuBottom, pageMargins);
      });
}

QCoro::Task<bool> CommandManager::commandSetKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight) {
  return _recordAsync([filePathName = std::move(filePathName), kuotuLeft, kuotuRight] {
    return groupOf<CommandUpdateKuotu>(filePathName, kuotuLeft, kuotuRight);
  });
}

QCoro::Task<bool> CommandManager::commandUpdateFromTempAsync(const DrawPathList& strokes,
                                                             const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                             const std::vector<Tape>& tapes,
                                                             const std::vector<TextOrPictureInfo>& objects) {
  // The strokes are copied while the capture is set up, and glyphs, tapes and objects are captured
  // by value. The parameters are references that need not outlive the call, so the closure mustn't
  // refer to them.
  return _recordAsync([strokes = strokeCopiesOf(strokes), glyphs, tapes, objects] {
    CommandGroup group;
    // An empty list adds no command of its kind, and if all four lists are empty, so is the group.
    if (!strokes.empty()) group.push_back(std::make_shared<CommandUpdateDrawPath>(strokes));
    // Every object gets a placement command, and a text object gets a text command right after it.
    // One stroke list with two objects, one of them text, and no tapes or glyphs makes 1 + 2 + 1 =
    // 4 commands.
    for (const TextOrPictureInfo& object : objects) {
      group.push_back(
          std::make_shared<CommandUpdateDrawObjectTransform>(object.filePathName, object.id, placementOf(object)));
      if (object.type == EDrawType::text) {
        group.push_back(std::make_shared<CommandUpdateDrawObjectText>(object.filePathName, object.id, object.eachChars,
                                                                      object.width, object.height));
      }
    }
    // However many tapes there are, they share one command, as do the strokes and the glyphs; only
    // the objects are recorded one by one.
    if (!tapes.empty()) group.push_back(std::make_shared<CommandUpdateTape>(tapes));
    if (!glyphs.empty()) group.push_back(std::make_shared<CommandUpdateBeautifiedHandwritingGlyph>(glyphs));
    return group;
  });
}
