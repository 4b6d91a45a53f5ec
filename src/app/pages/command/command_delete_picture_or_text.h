#pragma once

#include "database/models/text_or_picture_info.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QByteArray>

#include <optional>

// Deletes the stored text box or picture with the id; a picture's file
// bytes are read before it goes and kept for every later undo.
class CommandDeletePictureOrText : public CommandBase, public IUndoable {
 public:
  CommandDeletePictureOrText(QString filePathName, QString objectId)
      : filePathName(std::move(filePathName)), objectId(std::move(objectId)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::optional<TextOrPictureInfo> textOrPictureInfoToDelete;
  QString filePathName;
  QString objectId;
  std::optional<QByteArray> pictureBytes;
};
