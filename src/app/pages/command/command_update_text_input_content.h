/*
 * Declares an undoable text edit of one card content that keeps the new text beside the text it
 * replaced.
 */
#pragma once

#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QString>

// The text of a typed card content: plain text and styled-text JSON.
class CommandUpdateTextInputContent : public CommandBase, public IUndoable {
 public:
  CommandUpdateTextInputContent(QString contentId, QString text, QString styledTextJson)
      : contentId(std::move(contentId)), text(std::move(text)), styledTextJson(std::move(styledTextJson)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString contentId;
  QString text;
  QString styledTextJson;
  // Filled from the loaded content just before each write, together with cardId, so undoAsync
  // depends on an earlier run.
  QString oldText;
  QString oldStyledTextJson;
  QString cardId;

 private:
  QCoro::Task<bool> _writeAsync(QString plainText, QString styled);
};
