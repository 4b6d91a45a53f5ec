/*
 * Keeps the styled text and rectangle of a free text from before and after an edit.
 */
#pragma once

#include "database/models/mind_map_free_text.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QRectF>
#include <memory>

// Rewrites a free text, with the size its new text takes.
class CommandSetMindMapFreeTextContent : public CommandBase, public IUndoable {
 public:
  // Both texts come before both rectangles, old before new in each pair. The rectangles must
  // belong to their texts, because nothing here measures them.
  CommandSetMindMapFreeTextContent(std::shared_ptr<MindMapFreeText> freeText, StyledCharacterList oldStyledText,
                                   StyledCharacterList styledText, QRectF oldRect, QRectF newRect)
      : freeText(std::move(freeText)),
        oldStyledText(std::move(oldStyledText)),
        styledText(std::move(styledText)),
        oldRect(oldRect),
        newRect(newRect) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindMapFreeText> freeText;
  StyledCharacterList oldStyledText;
  StyledCharacterList styledText;
  QRectF oldRect;
  QRectF newRect;
};
