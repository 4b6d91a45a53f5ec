#pragma once

#include "database/models/study_document.h"
#include "database/models/study_document_visual_info.h"
#include "pages/command/document_delete_file_backup.h"
#include "services/document_delete_backup_journal.h"
#include "toolkit/sqlite/sql_types.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// Every row and file that belongs to one document, taken once and used by
// every later deletion and restore of the same command. Rows are kept
// whole, as the database gave them, so a restore writes them back exactly.
struct DocumentDeleteSnapshot {
  StudyDocument document;
  tk::SqlRow documentRow;
  QString studySetDir;
  StudyDocumentVisualInfo visualInfoBefore;
  StudyDocumentVisualInfo visualInfoAfter;
  tk::SqlRows drawPaths;
  tk::SqlRows glyphs;
  tk::SqlRows textOrPictureInfos;
  tk::SqlRows tapes;
  tk::SqlRows layers;
  tk::SqlRows exPages;
  tk::SqlRows bookmarks;
  tk::SqlRows outlines;
  // Which outline entries are folded, and whether the PDF's own outline
  // was taken in: without them an undo would unfold the tree and take the
  // PDF's outline in again over the restored entries.
  tk::SqlRows outlineViewStates;
  tk::SqlRows outlineImportStates;
  std::optional<tk::SqlRow> canvasConfig;
  // The cards that own a content of the document, and all their contents,
  // also those cut from other documents: a card goes with every content.
  tk::SqlRows cards;
  tk::SqlRows cardContents;
  // Links of the document and links to one of the cards.
  tk::SqlRows hyperLinks;
  // Other cards and contents that list one of the links.
  tk::SqlRows linkedCards;
  tk::SqlRows linkedCardContents;
  tk::SqlRows mindMapNodes;
  // Children of the deleted nodes; they keep their rows and parent.
  tk::SqlRows childMindMapNodes;
  tk::SqlRows reviewCards;
  tk::SqlRows reviewRecords;
  tk::SqlRows reviewDrawPaths;
  tk::SqlRows reviewObjects;
  std::vector<DocumentDeleteFileBackup> fileBackups;
  QSet<QString> hyperLinkIds;
  QSet<QString> reviewGroupIds;
  // Names the backup folder.
  QString id;

  // studySetDir/.undo/document_delete/<id>
  QString backupFolder() const;
  QString backupPathOf(const DocumentDeleteFileBackup& backup) const;
  // What the next start needs to settle the backup after a kill.
  DocumentDeleteBackupJournal journal() const;
};
