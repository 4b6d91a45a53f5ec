#pragma once

#include "controllers/card_extract_page_index.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/store_transaction.h"
#include "database/models/study_set.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/doc_card_repos.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class DocumentController;
class ReviewController;
class MindMapController;

// The card store of the open study set over the DocCards and
// DocCardContents rows. The records it hands out are its own and change in
// place; an operation that fails puts back what it changed.
class PdfCardControllerImpl final : public PdfCardController,
                                    public std::enable_shared_from_this<PdfCardControllerImpl> {
 public:
  using TransactionAction = StoreTransaction::Action;
  using TransactionRunner = StoreTransaction::Runner;

  explicit PdfCardControllerImpl(StudySet studySet);

  // Starts the first load.
  void onInit();
  QCoro::Task<> initAsync() override;
  QCoro::Task<> reloadAsync() override;

  const CardMap& cardMap() const override { return _cardMap; }
  const ContentMap& contentMap() const override { return _contentMap; }
  const CardListModel& cardList() const override { return _cardList; }
  qsizetype debugCardCount() const { return qsizetype(_cardMap.size()); }
  qsizetype debugCardContentCount() const { return qsizetype(_contentMap.size()); }
  // Counts of what the loaded contents hold, by kind.
  tk::Json debugContentComplexity() const;

  std::shared_ptr<DocCardWithDetail> selectedCard() const override { return _selectedCard; }
  std::shared_ptr<DocCardContentEx> selectedContent() const override { return _selectedContent; }
  void setSelection(std::shared_ptr<DocCardWithDetail> card, std::shared_ptr<DocCardContentEx> content,
                    bool syncMindMap = true) override;
  void clearSelected(bool syncMindMap = true) override;

  std::optional<ContentHit> hitTestCardContent(const QString& filePathName, QPointF globalPoint,
                                               const PdfViewerController& viewer) const override;
  // Selects the hit content, or clears the selection when there is none.
  bool checkSelecting(const QString& filePathName, QPointF globalPoint, const PdfViewerController& viewer);
  PerContent<RectExtractData> getRectExtract(const QString& filePathName, qint64 pageNumber) const override;
  PerContent<QRectF> getTextExtractHightLightRect(const QString& filePathName, qint64 pageNumber) const override;
  const std::vector<std::shared_ptr<DocCardContentEx>>* contentsOnPage(const QString& filePathName,
                                                                      qint64 pageNumber) const override;
  // From the first piece of a rectangle extract to the end of its last, in
  // the viewer's document layout; none for other contents.
  static std::optional<QRectF> getRectExtractDocumentRect(const DocCardContent& content,
                                                          const PdfViewerController& viewer);
  // The one piece of an extract cut from a canvas, in canvas coordinates.
  static std::optional<QRectF> getCanvasRectExtractRect(const DocCardContent& content);
  QCoro::Task<> focusOnCardContentAsync(std::shared_ptr<DocCardWithDetail> card,
                                        std::shared_ptr<DocCardContentEx> content) override;

  qint64 nextContentSortIndex(const DocCardWithDetail& card) const override;
  std::shared_ptr<DocCardContentEx> buildTextInputContentForCard(const DocCardWithDetail& card) const override;
  std::shared_ptr<DocCardContentEx> buildCanvasContentForCard(const DocCardWithDetail& card) const override;

  QCoro::Task<bool> addNewDocCardAsync(std::shared_ptr<DocCardWithDetail> card) override;
  QCoro::Task<bool> insertCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                           std::shared_ptr<DocCardWithDetail> card) override;
  QCoro::Task<bool> deleteCardContentAsync(QString contentId) override;
  QCoro::Task<bool> deleteCardAsync(QString cardId) override;
  QCoro::Task<bool> reorderCardContentsAsync(QString cardId, QStringList contentIds) override;

  QCoro::Task<bool> updateCarColorAsync(QString cardId, quint32 color,
                                        std::optional<QHash<QString, quint32>> contentsColor) override;
  QCoro::Task<bool> updateContentExtractStyleAsync(QString contentId, std::optional<EExtractDisplayStyle> style) override;
  QCoro::Task<bool> updateTextInputContentAsync(QString contentId, QString plainText, QString styledTextJson) override;
  QCoro::Task<bool> updateCanvasContentSizeAsync(QString contentId, QSizeF sizeMm) override;
  QCoro::Task<bool> updateContentDataAsync(QString cardId, QString contentId,
                                           std::vector<TextExtractData> textExtractData, QString pickText,
                                           QStringList includeHyperLinks) override;
  QCoro::Task<bool> updateRectExtractDataAsync(QString cardId, QString contentId,
                                               std::vector<RectExtractData> rectExtractData,
                                               std::optional<QString> position, PickTextUpdate pickText) override;
  QCoro::Task<bool> updateContentExtractPicutre(const DocCardContent& content, QString picturePath) override;
  void notifyContentRefresh(const QString& contentId) override;
  QCoro::Task<bool> addLinkByAsync(QString cardId, QString linkId) override;
  QCoro::Task<bool> removeLinkByAsync(QString cardId, QString linkId) override;
  QCoro::Task<bool> addIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override;
  QCoro::Task<bool> removeIncludeLinkAsync(QString cardId, QString contentId, QString linkId) override;
  QCoro::Task<bool> removeMissingLinkByAsync(QString cardId, QStringList linkIds) override;

  QCoro::Task<bool> mergeCard(std::shared_ptr<DocCardWithDetail> target,
                              std::shared_ptr<DocCardWithDetail> source) override;
  QCoro::Task<bool> cancelMergeCard(std::shared_ptr<DocCardWithDetail> target, QDateTime targetLastUpdateTimeBeforeMerge,
                                    std::shared_ptr<DocCardWithDetail> source) override;

  // The zoom that shows a rectangle of the document in 0.7 of the view,
  // never below the viewer's smallest.
  static double _calculateFocusZoom(QSizeF viewSize, QSizeF rect, double minScale);

  // Replaceable for tests.
  TransactionRunner transactionRunner;
  // The ready viewer of the active viewport, once there is one; by default
  // only the one there is now.
  std::function<QCoro::Task<std::shared_ptr<PdfViewerController>>(std::shared_ptr<DocumentController>)>
      activeViewerWaiter;
  std::function<void(const QString& label, const tk::Json& data)> memoryDiagnostics;
  // Counts the picture files of the contents; the load starts it without
  // waiting. Completes with what it logged.
  QCoro::Task<tk::Json> _logExtractPictureFileStatsAsync();

 private:
  static QCoro::Task<void> _buildDefaultTransactionRunner(TransactionAction action);
  static QCoro::Task<std::shared_ptr<PdfViewerController>> _currentReadyViewerAsync(
      std::shared_ptr<DocumentController> documents);
  static QCoro::Task<> _inialFromDB(std::weak_ptr<PdfCardControllerImpl> weak);
  tk::SharedTask<void> _startFirstLoad();
  void _putLoadedCard(std::shared_ptr<DocCardWithDetail> loaded);
  void _clearStore();

  DocumentController& _documentController() const;
  std::shared_ptr<ReviewController> _reviewController();
  static std::shared_ptr<MindMapController> _mindMapControllerOrNull();
  void _refreshSelectionHighlights(const std::optional<QString>& previous,
                                   const std::optional<QString>& newFilePathName = std::nullopt);
  void _syncMindMapSelectionByCardId(const QString& cardId);
  void _clearMindMapSelection();

  std::shared_ptr<DocCardContentEx> _buildEditableContentForCard(const DocCardWithDetail& card, EPickType type) const;
  static void _syncCardContentOrderFromContents(DocCardWithDetail& card);
  static bool _hasSameContentIds(const QStringList& current, const QStringList& next);
  // Runs the action through transactionRunner; the failure's text, or none
  // once it committed.
  QCoro::Task<std::optional<QString>> _transactAsync(TransactionAction action);
  // Turns a repository's false into the error that rolls the transaction
  // back.
  static void _require(bool stored, const char* step);
  // Rewrites the row outside a transaction; false when it was not stored.
  QCoro::Task<bool> _updateContentRowAsync(const DocCardContent& content);
  QCoro::Task<bool> _updateCardRowAsync(const DocCard& card);
  // Changes the record, bumps it and writes its row; puts the record back
  // and bumps it again when the write fails.
  QCoro::Task<bool> _changeContentAsync(std::shared_ptr<DocCardContentEx> content,
                                        std::function<void(DocCardContent&)> change);
  std::shared_ptr<DocCardContentEx> _contentOfCard(const QString& cardId, const QString& contentId) const;
  bool _holds(const std::shared_ptr<DocCardWithDetail>& card) const;

  // The contents of that type with extracts on the page, the selected one
  // left out, each with what collect takes of it there.
  template <typename Piece, typename Collect>
  PerContent<Piece> _extractsOnPage(const QString& filePathName, qint64 pageNumber, EPickType type,
                                    Collect collect) const;
  QCoro::Task<> _focusOnCardContentInternalAsync(std::shared_ptr<DocCardWithDetail> card,
                                                 std::shared_ptr<DocCardContentEx> content);
  static QCoro::Task<> _focusPdfRectAsync(std::shared_ptr<PdfViewerController> viewer, QRectF rect, bool zoomLocked);
  bool _isDocumentZoomLocked();

  StudySet _currentSet;
  DocCardRepos _cardRepos;
  DocCardContentRepos _contentRepos;
  CardMap _cardMap;
  ContentMap _contentMap;
  CardListModel _cardList;
  std::shared_ptr<DocCardWithDetail> _selectedCard;
  std::shared_ptr<DocCardContentEx> _selectedContent;
  // Where the extracts lie, rebuilt on the first query after any change.
  mutable CardExtractPageIndex _pageIndex;
  std::optional<tk::SharedTask<void>> _firstLoad;
  bool _syncingMindMap = false;
  mutable std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<ReviewController> _reviews;
};
