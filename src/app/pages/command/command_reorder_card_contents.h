/*
 * Holds both orders from the start, so run and undo each write a complete list.
 */
#pragma once

#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QString>
#include <QStringList>

// Puts the contents of a card in a new order.
class CommandReorderCardContents : public CommandBase, public IUndoable {
 public:
  // The new order comes before the old one, and both have the same type, so swapped arguments
  // would still compile.
  CommandReorderCardContents(QString cardId, QStringList newContentIds, QStringList oldContentIds)
      : cardId(std::move(cardId)), oldContentIds(std::move(oldContentIds)), newContentIds(std::move(newContentIds)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  const QString cardId;
  const QStringList oldContentIds;
  const QStringList newContentIds;

 private:
  QCoro::Task<bool> _orderAsync(QStringList contentIds) const;
};
