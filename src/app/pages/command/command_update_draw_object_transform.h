#pragma once

#include "database/models/e_position_type.h"
#include "database/models/text_or_picture_info.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <optional>

// The placement of a text box or picture: page, space, offset, size and
// rotation.
class CommandUpdateDrawObjectTransform : public CommandBase, public IUndoable {
 public:
  struct Placement {
    EPositionType positionType;
    double offsetX;
    double offsetY;
    qint64 pageNumber;
    double width;
    double height;
    double radian;
  };

  CommandUpdateDrawObjectTransform(QString filePathName, QString id, Placement placement)
      : filePathName(std::move(filePathName)), id(std::move(id)), placement(placement) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  QString id;
  Placement placement;
  // The stored record before the last run.
  std::optional<TextOrPictureInfo> oldDrawObject;

 private:
  QCoro::Task<bool> _placeAsync(Placement target) const;
};
