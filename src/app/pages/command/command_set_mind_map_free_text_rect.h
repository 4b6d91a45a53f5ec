/*
 * Records a free text with its rectangles before and after a move or resize.
 */
#pragma once

#include "database/models/mind_map_free_text.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QRectF>
#include <memory>

// Moves or resizes a free text.
class CommandSetMindMapFreeTextRect : public CommandBase, public IUndoable {
 public:
  // The old rectangle must be captured before the object changes; it is not read here.
  CommandSetMindMapFreeTextRect(std::shared_ptr<MindMapFreeText> freeText, QRectF oldRect, QRectF newRect)
      : freeText(std::move(freeText)), oldRect(oldRect), newRect(newRect) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapFreeText> freeText;
  QRectF oldRect;
  QRectF newRect;
};
