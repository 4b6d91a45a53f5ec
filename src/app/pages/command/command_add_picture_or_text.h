#pragma once

#include "database/models/text_or_picture_info.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>

#include <optional>

// A new text box or picture. Undo of a picture keeps its file's bytes, so
// that a redo can write the file back.
class CommandAddPictureOrText : public CommandBase, public IUndoable {
 public:
  explicit CommandAddPictureOrText(TextOrPictureInfo textOrPictureInfo)
      : textOrPictureInfo(std::move(textOrPictureInfo)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  TextOrPictureInfo textOrPictureInfo;
  std::optional<QByteArray> pictureBytes;
};
