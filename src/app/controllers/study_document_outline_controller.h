#pragma once

#include "controllers/study_document_outline_tree_item.h"
#include "database/models/study_document.h"
#include "database/models/study_document_outline.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class PdfDocument;

// The outline tree of the document shown in the card side panel.
class StudyDocumentOutlineController {
 public:
  virtual ~StudyDocumentOutlineController() = default;
  // The workspace is gone: loads and edits still running store nothing
  // more, even while a caller keeps the controller.
  virtual void onClose() {}

  // Places the entry among its siblings by page and stores it.
  virtual QCoro::Task<bool> insertUserOutlineAsync(StudyDocumentOutline entry) = 0;
  // Deletes the entry with every entry below it.
  virtual QCoro::Task<bool> deleteAsync(QString entryId) = 0;
  // Copies of the entry and its descendants in list order; empty when the
  // entry is not loaded.
  virtual std::vector<StudyDocumentOutline> subtreeSnapshot(const QString& entryId) const = 0;
  // True for no entries; false at the first insert that fails.
  virtual QCoro::Task<bool> restoreOutlinesAsync(std::vector<StudyDocumentOutline> entries) = 0;
  // The newest call wins; other documents than PDFs clear the tree. With
  // the open PDF, a document without entries gets the PDF's own outline
  // once.
  virtual QCoro::Task<void> loadForDocumentAsync(StudyDocument document,
                                                 std::shared_ptr<PdfDocument> pdfDocument = nullptr) = 0;

  // A trimmed, changed, non-empty title makes the entry the user's own.
  virtual QCoro::Task<bool> renameAsync(QString entryId, QString title) = 0;
  // Under the previous sibling, placed among its children by page.
  virtual QCoro::Task<bool> indentAsync(QString entryId) = 0;
  // To the parent's level, which is then ordered by page.
  virtual QCoro::Task<bool> outdentAsync(QString entryId) = 0;
  virtual QCoro::Task<bool> setExpandedAsync(QString entryId, bool expanded) = 0;

  // Depth-first rows of the tree; a query keeps the rows whose title (case
  // ignored) or page number contains it, without their ancestors.
  virtual std::vector<StudyDocumentOutlineTreeItem> visibleTreeItems(const QString& query) const = 0;
  virtual const std::vector<StudyDocumentOutline>& outlines() const = 0;
  virtual const QSet<QString>& collapsedIds() const = 0;

  // Keys of the held document.
  tk::Rx<QString> currentStudySetId;
  tk::Rx<QString> currentFilePathName;
  tk::Rx<bool> isLoading{false};
  // Raised on every change of the held entries or collapsed ids.
  tk::Rx<qint64> outlineRevision{0};
};
