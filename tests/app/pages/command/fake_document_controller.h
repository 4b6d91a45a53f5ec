/*
 * Lets command tests run against documents held in plain public fields instead of real storage.
 * Both margin writes end in one private lookup that edits the matching entry of the listed
 * documents in place, and neither coroutine awaits anything. A test fills the fields, runs a
 * command, then reads the same fields back. The opened documents are a separate list that margin
 * writes leave alone.
 */
#pragma once

#include "controllers/document_controller.h"

#include <QStringList>

// Records which documents were refreshed and keeps the document list in
// memory; a write can be refused.
class FakeDocumentController : public DocumentController {
 public:
  const StudySet& currentStudySet() const override { return studySet; }
  const std::vector<StudyDocument>& documents() const override { return listed; }
  const std::vector<StudyDocument>& openedDocuments() const override { return opened; }
  void refreshDocument(const QString& filePathName) override { refreshed << filePathName; }
  std::vector<std::shared_ptr<PdfViewerController>> getPdfViewerControllers(const QString&) override { return {}; }

  QCoro::Task<bool> updateDocumentKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight) override {
    // The refusal is checked before the lookup, so a refused write leaves the document as it was.
    co_return refuseWrites ? false : update(filePathName, [&](StudyDocument& document) {
      document.kuotuLeft = kuotuLeft;
      document.kuotuRight = kuotuRight;
    });
  }
  QCoro::Task<bool> updateDocumentVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                       DocumentPageMargins pageMargins, qint64 kuotuTop) override {
    co_return refuseWrites ? false : update(filePathName, [&](StudyDocument& document) {
      document.kuotuBottom = kuotuBottom;
      document.kuotuTop = kuotuTop;
      document.pageMargins = pageMargins;
    });
  }

  StudySet studySet{.id = "set", .name = {}, .dir = {}};
  std::vector<StudyDocument> listed;
  std::vector<StudyDocument> opened;
  QStringList refreshed;
  bool refuseWrites = false;

 private:
  // Only the first entry with this path is changed; an unknown path changes nothing and gives
  // false.
  template <typename Change>
  bool update(const QString& filePathName, Change change) {
    for (StudyDocument& document : listed) {
      if (document.filePathName == filePathName) {
        change(document);
        return true;
      }
    }
    return false;
  }
};
