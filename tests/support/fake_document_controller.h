/*
 * Stands in for the document controller with public members in place of storage. A test fills the
 * lists and viewers, runs the code under test, then reads the recorded calls, refreshes and
 * viewports. Coroutines here finish without suspending, apart from recordViewNavigationAsync,
 * which awaits the navigation it is given. Edits to a document go through update, which searches
 * the listed documents; the remaining methods log, return a member or give a fixed answer.
 */
#pragma once

#include "controllers/document_controller.h"

#include <QStringList>

#include <algorithm>
#include <map>

// Records which documents were refreshed and keeps the document list in
// memory; a write can be refused.
class FakeDocumentController : public DocumentController {
 public:
  FakeDocumentController() = default;
  explicit FakeDocumentController(StudySet set) : studySet(std::move(set)) {}

  const StudySet& currentStudySet() const override { return studySet; }
  void setCurrentStudySetCoverPath(std::optional<QString> coverPath) override { studySet.coverPath = std::move(coverPath); }
  // Hands out the live list, so references to its elements may dangle after addDocumentAsync makes
  // it grow.
  const std::vector<StudyDocument>& documents() const override { return listed; }
  const std::vector<StudyDocument>& openedDocuments() const override { return opened; }
  void refreshDocument(const QString& filePathName) override { refreshed << filePathName; }
  std::vector<std::shared_ptr<PdfViewerController>> getPdfViewerControllers(const QString& filePathName) override {
    // Uses find because operator[] would add an empty entry for each unknown path asked about.
    const auto found = viewers.find(filePathName);
    return found == viewers.end() ? std::vector<std::shared_ptr<PdfViewerController>>{} : found->second;
  }
  std::vector<std::optional<StudyDocument>> displayedDocuments() const override { return displayed; }
  int activeViewportIndex() const override { return 0; }
  // Takes the first entry, in line with the fixed active index 0. That entry may itself be empty,
  // so a list that isn't empty can still give no document.
  std::optional<StudyDocument> activatedDocument() const override {
    return displayed.empty() ? std::nullopt : displayed.front();
  }
  const std::vector<double>& pdfViewPortWidths() const override { return widths; }
  bool tabListVisable() const override { return true; }
  QCoro::Task<void> openDocumentAsync(StudyDocument document, bool, std::optional<int> viewport) override {
    calls << "open " + document.filePathName;
    // Recorded for each open, as nullopt when the caller names no viewport, so entry n belongs to
    // the nth "open" in calls.
    openedInViewport.push_back(viewport);
    // Replaces the whole list, so the document lands in viewport 0 whichever viewport was asked
    // for.
    if (showOpened) displayed = {document};
    co_return;
  }
  QCoro::Task<void> activateDocumentFromTabAsync(StudyDocument document) override {
    calls << "activate " + document.filePathName;
    co_return;
  }
  QCoro::Task<void> closeDocumentAsync(StudyDocument document) override {
    calls << "close " + document.filePathName;
    co_return;
  }
  QCoro::Task<void> closeViewPortAsync(int) override { co_return; }
  void setActivatedViewPortIndex(int) override {}
  QCoro::Task<void> updateRadioAsync(int, double) override { co_return; }
  QCoro::Task<void> setTabListVisableAsync(bool) override { co_return; }
  std::optional<QTransform> getMatrix(const QString&) const override { return std::nullopt; }
  QCoro::Task<void> saveCurrentViewStateAsync() override {
    calls << "save view state";
    co_return;
  }
  QCoro::Task<void> navigateViewBackAsync() override { co_return; }
  QCoro::Task<void> navigateViewForwardAsync() override { co_return; }
  QCoro::Task<void> setActiveDocumentZoomAsync(int, double) override { co_return; }
  std::optional<QString> getActiveLayerId(const QString&) const override { return std::nullopt; }
  QCoro::Task<bool> setActiveLayerIdAsync(QString, QString) override { co_return true; }
  QCoro::Task<bool> renameDocumentAsync(QString filePathName, QString aliasName) override {
    // False means either that writes are refused or that the path isn't listed. The lambda may
    // capture by reference because update runs it before returning.
    co_return refuseWrites ? false : update(filePathName, [&](StudyDocument& document) { document.aliasName = aliasName; });
  }
  // Only the answer depends on refuseWrites; the order of the listed documents stays as it was.
  QCoro::Task<bool> reorderDocumentsAsync(QStringList) override { co_return !refuseWrites; }
  void invalidateDocument(const QString& filePathName) override { calls << "invalidate " + filePathName; }
  std::shared_ptr<PdfViewerController> getOrCreatePdfViewerController(const QString& filePathName,
                                                                      int viewportIndex) override {
    const auto found = viewers.find(filePathName);
    // Creates nothing: with two viewers, indices 0 and 1 give them, while 2, -1 or an unknown path
    // gives null. The size is cast to int to keep the comparison signed.
    if (found == viewers.end() || viewportIndex < 0 || viewportIndex >= int(found->second.size())) return nullptr;
    return found->second[viewportIndex];
  }
  std::shared_ptr<PdfViewerController> getActivatePdfViewerController() override { return activeViewer; }
  QCoro::Task<void> saveMatrixSnapshotAsync(QString, QTransform) override { co_return; }
  QCoro::Task<void> recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) override {
    // Awaited so that the navigation has finished, or its exception has reached the caller, before
    // this task ends. Nothing is recorded.
    co_await navigation();
  }
  QCoro::Task<void> zoomInActiveDocumentAsync() override { co_return; }
  QCoro::Task<void> zoomOutActiveDocumentAsync() override { co_return; }
  QCoro::Task<void> pullActiveDocumentAsync(bool) override { co_return; }

  QCoro::Task<bool> updateDocumentKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight) override {
    co_return refuseWrites ? false : update(filePathName, [&](StudyDocument& document) {
      document.kuotuLeft = kuotuLeft;
      document.kuotuRight = kuotuRight;
    });
  }
  QCoro::Task<bool> updateDocumentVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                       DocumentPageMargins pageMargins, qint64 kuotuTop) override {
    // Bottom comes first and top last in the parameters, and both are qint64, so swapped arguments
    // would still compile.
    co_return refuseWrites ? false : update(filePathName, [&](StudyDocument& document) {
      document.kuotuBottom = kuotuBottom;
      document.kuotuTop = kuotuTop;
      document.pageMargins = pageMargins;
    });
  }

  QCoro::Task<void> initAsync() override {
    // Lets a test fill the lists at the moment of loading. The check is needed because calling an
    // empty std::function throws.
    if (onInit) onInit();
    co_return;
  }
  QCoro::Task<void> addDocumentAsync(StudyDocument document) override {
    calls << "add";
    const bool listedAlready = std::any_of(listed.begin(), listed.end(), [&](const StudyDocument& known) {
      return known.filePathName == document.filePathName;
    });
    // A path already listed keeps its old entry, and a refused add is dropped. The caller gets no
    // sign of either, and "add" is logged in both cases.
    if (!listedAlready && !refuseWrites) listed.push_back(std::move(document));
    co_return;
  }
  StudyDocumentVisualInfo currentVisualInfoSnapshot() const override { return visualInfo; }
  StudyDocumentVisualInfo buildVisualInfoAfterDelete(const QString& filePathName) const override {
    // Edits a copy, so the snapshot itself stays unchanged. Only the opened list and the order
    // lose the path; the other fields are carried over as they are.
    StudyDocumentVisualInfo after = visualInfo;
    after.openedDocuments.removeAll(filePathName);
    after.documentOrder.removeAll(filePathName);
    return after;
  }
  void detachDocumentRuntimeBeforeDelete(const QString& filePathName, const StudyDocumentVisualInfo&) override {
    // Logs only, leaving the lists alone, so a test can check where the detach falls among the
    // other calls.
    calls << "detach " + filePathName;
  }
  QCoro::Task<void> reloadFromPersistenceAsync() override {
    calls << "reload";
    co_return;
  }
  QCoro::Task<void> reloadPageMetadataAsync() override {
    calls << "reloadPageMetadata";
    co_return;
  }

  StudySet studySet{.id = "set", .name = {}, .dir = {}};
  std::vector<StudyDocument> listed;
  std::vector<StudyDocument> opened;
  std::vector<std::optional<StudyDocument>> displayed;
  std::vector<double> widths{1.0};
  QStringList refreshed;
  // Kept in call order, mostly as a verb and a path, such as "close a.pdf". Refreshes aren't here;
  // they go to their own list.
  QStringList calls;
  std::vector<std::optional<int>> openedInViewport;
  // The viewers of each document, as the document view would hold them.
  std::map<QString, std::vector<std::shared_ptr<PdfViewerController>>> viewers;
  // The viewer of the active viewport's document.
  std::shared_ptr<PdfViewerController> activeViewer;
  // Not derived from the document lists, so a test that needs them to agree has to set both.
  StudyDocumentVisualInfo visualInfo{.id = "visual",
                                     .studySetId = "set",
                                     .openedDocuments = {},
                                     .documentOrder = {},
                                     .displayDocuments = {},
                                     .pdfViewPortWidths = {1.0},
                                     .tabListVisable = true,
                                     .activatedViewPortIndex = 0,
                                     .activeLayerIds = {}};
  // While true, renames, reorders and margin changes answer false and adds are dropped; opening,
  // activating and closing go on as usual.
  bool refuseWrites = false;
  // What the first load brings, run by initAsync.
  std::function<void()> onInit;
  // An opened document becomes the active viewport's.
  bool showOpened = false;

 private:
  // Applies the change in place to the first listed document with that path and tells whether
  // there was one. Copies held in the opened or displayed lists keep their old values.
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
