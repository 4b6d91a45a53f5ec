#pragma once

#include "database/models/e_pick_type.h"
#include "database/models/rect_extract_data.h"
#include "database/models/text_extract_data.h"
#include "folira/widgets/e_extract_display_style.h"
#include "models/card_list_model.h"
#include "models/doc_card_content_ex.h"
#include "models/doc_card_with_detail.h"
#include "toolkit/rx/rx.h"
#include "utils/load_ordered_map.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PdfViewerController;

// The study cards of the open study set. Every change is made in memory,
// written in one transaction and taken back in memory when the write fails;
// each answers whether it was stored. Registered only while a study set is
// open.
class PdfCardController {
 public:
  // Both in the order the entries were first put in.
  using CardMap = LoadOrderedMap<QString, std::shared_ptr<DocCardWithDetail>>;
  using ContentMap = LoadOrderedMap<QString, std::shared_ptr<DocCardContentEx>>;
  // Contents in load order, each with what of it lies on one page.
  template <typename Piece>
  using PerContent = std::vector<std::pair<std::shared_ptr<DocCardContentEx>, std::vector<Piece>>>;

  // How a rectangle re-cut sets the pick text: the given text, else the
  // empty text when keepPickTextEmpty, else the stored text stays.
  struct PickTextUpdate {
    bool keepPickTextEmpty = true;
    std::optional<QString> pickText;
  };

  virtual ~PdfCardController() = default;

  // The first load; every call waits for the same one.
  virtual QCoro::Task<> initAsync() = 0;
  // Drops everything in memory and loads the cards of the study set again.
  virtual QCoro::Task<> reloadAsync() = 0;

  virtual const CardMap& cardMap() const = 0;
  virtual const ContentMap& contentMap() const = 0;
  virtual const CardListModel& cardList() const = 0;

  // The card content the user picked, which the pages mark more strongly,
  // and its card; none while nothing is picked. A store without selections
  // has none.
  virtual std::shared_ptr<DocCardWithDetail> selectedCard() const { return nullptr; }
  virtual std::shared_ptr<DocCardContentEx> selectedContent() const { return nullptr; }
  // +1 whenever another card or content becomes the picked one.
  tk::Rx<qint64> selectionRevision{0};
  // Only the store's own objects are taken; the documents of the content
  // picked before and of this one are laid out again. With syncMindMap the
  // mind map selects the card's node.
  virtual void setSelection(std::shared_ptr<DocCardWithDetail> card, std::shared_ptr<DocCardContentEx> content,
                            bool syncMindMap = true) {}
  virtual void clearSelected(bool syncMindMap = true) {}

  struct ContentHit {
    std::shared_ptr<DocCardWithDetail> card;
    std::shared_ptr<DocCardContentEx> content;
  };
  // The content whose text or rectangle extract lies under the global
  // point on a page the viewer shows; none when none does. A store that
  // does not place its extracts on pages finds none.
  virtual std::optional<ContentHit> hitTestCardContent(const QString& filePathName, QPointF globalPoint,
                                                       const PdfViewerController& viewer) const {
    return std::nullopt;
  }
  // The extracts of the document on that page, the picked content left out:
  // the rectangles of rectangle extracts and the line rectangles of text
  // extracts, in page coordinates.
  virtual PerContent<RectExtractData> getRectExtract(const QString& filePathName, qint64 pageNumber) const {
    return {};
  }
  virtual PerContent<QRectF> getTextExtractHightLightRect(const QString& filePathName, qint64 pageNumber) const {
    return {};
  }
  // Every content with an extract on that page, the picked one too, each
  // raising its version on any change: what a painter that keeps a page's
  // marks compares. None from a store that cannot tell.
  virtual const std::vector<std::shared_ptr<DocCardContentEx>>* contentsOnPage(const QString& filePathName,
                                                                              qint64 pageNumber) const {
    return nullptr;
  }

  // The largest sort index of the card's contents plus one; 0 without any.
  virtual qint64 nextContentSortIndex(const DocCardWithDetail& card) const = 0;
  // New empty contents of the card, neither stored nor added to it.
  virtual std::shared_ptr<DocCardContentEx> buildTextInputContentForCard(const DocCardWithDetail& card) const = 0;
  virtual std::shared_ptr<DocCardContentEx> buildCanvasContentForCard(const DocCardWithDetail& card) const = 0;

  // Canvas contents only; true without writing when the size is unchanged.
  virtual QCoro::Task<bool> updateCanvasContentSizeAsync(QString contentId, QSizeF sizeMm) = 0;
  virtual QCoro::Task<bool> updateContentDataAsync(QString cardId, QString contentId,
                                                   std::vector<TextExtractData> textExtractData, QString pickText,
                                                   QStringList includeHyperLinks) = 0;
  // A position of none keeps the stored one.
  virtual QCoro::Task<bool> updateRectExtractDataAsync(QString cardId, QString contentId,
                                                       std::vector<RectExtractData> rectExtractData,
                                                       std::optional<QString> position, PickTextUpdate pickText) = 0;
  // Bumps the version of the content when it is loaded.
  virtual void notifyContentRefresh(const QString& contentId) = 0;
  virtual QCoro::Task<bool> updateContentExtractStyleAsync(QString contentId,
                                                           std::optional<EExtractDisplayStyle> style) = 0;
  // Each content takes its colour from contentsColor when listed there,
  // else the card's colour.
  virtual QCoro::Task<bool> updateCarColorAsync(QString cardId, quint32 color,
                                                std::optional<QHash<QString, quint32>> contentsColor) = 0;
  // Typed contents only; true without writing when both texts are unchanged.
  virtual QCoro::Task<bool> updateTextInputContentAsync(QString contentId, QString plainText,
                                                        QString styledTextJson) = 0;
  // The content must be the record of a loaded content itself; a failed
  // write keeps the previous picture.
  virtual QCoro::Task<bool> updateContentExtractPicutre(const DocCardContent& content, QString picturePath) = 0;

  // Deletes the card with its contents and its review rows.
  virtual QCoro::Task<bool> deleteCardAsync(QString cardId) = 0;
  // True at once when a card with that id is loaded.
  virtual QCoro::Task<bool> addNewDocCardAsync(std::shared_ptr<DocCardWithDetail> card) = 0;
  // A stored card must be given as the store's own object.
  virtual QCoro::Task<bool> insertCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                   std::shared_ptr<DocCardWithDetail> card) = 0;
  // The card's last content deletes the card.
  virtual QCoro::Task<bool> deleteCardContentAsync(QString contentId) = 0;

  virtual QCoro::Task<bool> addLinkByAsync(QString cardId, QString linkId) = 0;
  virtual QCoro::Task<bool> removeLinkByAsync(QString cardId, QString linkId) = 0;
  virtual QCoro::Task<bool> addIncludeLinkAsync(QString cardId, QString contentId, QString linkId) = 0;
  virtual QCoro::Task<bool> removeIncludeLinkAsync(QString cardId, QString contentId, QString linkId) = 0;
  // True when nothing had to change.
  virtual QCoro::Task<bool> removeMissingLinkByAsync(QString cardId, QStringList linkIds) = 0;

  // Appends the source card to the target and drops the source, keeping its
  // review rows on the source object for cancelMergeCard. Both must be the
  // store's own objects of one study set.
  virtual QCoro::Task<bool> mergeCard(std::shared_ptr<DocCardWithDetail> target,
                                      std::shared_ptr<DocCardWithDetail> source) = 0;
  // The target must still end with the source's titles, links, ids and
  // contents.
  virtual QCoro::Task<bool> cancelMergeCard(std::shared_ptr<DocCardWithDetail> target,
                                            QDateTime targetLastUpdateTimeBeforeMerge,
                                            std::shared_ptr<DocCardWithDetail> source) = 0;
  // The new order must hold exactly the card's content ids.
  virtual QCoro::Task<bool> reorderCardContentsAsync(QString cardId, QStringList contentIds) = 0;

  // Brings the content into view in its document, as one step of the view
  // history; completes when the view moved or there was nothing to show.
  virtual QCoro::Task<> focusOnCardContentAsync(std::shared_ptr<DocCardWithDetail> card,
                                                std::shared_ptr<DocCardContentEx> content) = 0;
};
