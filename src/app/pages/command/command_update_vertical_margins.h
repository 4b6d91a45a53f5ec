/*
 * Declares an undoable change of a document's vertical expansion and page margins, holding both
 * the wanted and the replaced values.
 */
#pragma once

#include "database/models/document_page_margin.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

// The top and bottom page expansion of a document with its per-page
// margins.
class CommandUpdateVerticalMargins : public CommandBase, public IUndoable {
 public:
  CommandUpdateVerticalMargins(QString filePathName, qint64 kuotuTop, qint64 kuotuBottom,
                               DocumentPageMargins pageMargins)
      : filePathName(std::move(filePathName)),
        kuotuTop(kuotuTop),
        kuotuBottom(kuotuBottom),
        pageMargins(std::move(pageMargins)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QString filePathName;
  qint64 kuotuTop;
  qint64 kuotuBottom;
  DocumentPageMargins pageMargins;
  // The old values are overwritten by each run that finds the document; the zeros only stand in
  // until then.
  qint64 oldKuotuTop = 0;
  qint64 oldKuotuBottom = 0;
  DocumentPageMargins oldPageMargins;

 private:
  // Shared by run and undo; const, because it changes the store and the viewers but no member.
  QCoro::Task<bool> _applyAsync(qint64 top, qint64 bottom, DocumentPageMargins margins) const;
};
