#pragma once

#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QSizeF>
#include <QString>

// The size of a drawing canvas inside a study card, in millimetres. Its
// caller knows the size before the change (the card editor fits a canvas
// to its drawing), so undo writes that one back.
class CommandUpdateCanvasContentSize : public CommandBase, public IUndoable {
 public:
  CommandUpdateCanvasContentSize(QString contentId, QSizeF newSize, QSizeF previousSize)
      : contentId(std::move(contentId)), newSize(newSize), previousSize(previousSize) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString contentId;
  QSizeF newSize;
  QSizeF previousSize;
  QSizeF oldSize;
  QString cardId;

 private:
  QCoro::Task<bool> _writeAsync(QSizeF size);
};
