/*
 * Declares an undoable style change for one content, given by its id and the wanted style, with
 * the remaining fields filled by a run.
 */
#pragma once

#include "folira/widgets/e_extract_display_style.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QString>

#include <optional>

// How an extraction shows on its page; none falls back to its type's
// default.
class CommandUpdateContentExtractStyle : public CommandBase, public IUndoable {
 public:
  CommandUpdateContentExtractStyle(QString contentId, std::optional<EExtractDisplayStyle> extractStyle)
      : contentId(std::move(contentId)), extractStyle(extractStyle) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString contentId;
  std::optional<EExtractDisplayStyle> extractStyle;
  std::optional<EExtractDisplayStyle> oldExtractStyle;
  // This and cardId come from the loaded content during a run and tell the refresh which viewers
  // and nodes to update.
  QString filePathName;
  QString cardId;

 private:
  QCoro::Task<bool> _writeAsync(std::optional<EExtractDisplayStyle> style);
};
