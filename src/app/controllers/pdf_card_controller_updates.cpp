/*
 * Applies single edits to cards and their contents: text, style, size, picture, colours and links.
 * An edit finds its object in the controller's maps, changes it in memory, writes it and undoes
 * the change in memory if the write reports failure. Content edits share one helper for this, link
 * edits on a card restore their own list, and recolouring writes the card and its contents in one
 * transaction. An unknown id changes nothing.
 */
#include "controllers/pdf_card_controller_impl.h"

#include "database/db_helper.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QDebug>

#include <utility>

namespace {

const QString kMergeTag = QStringLiteral("[MindNodeMerge]");

// Copies that share no piece list with the caller.
std::vector<RectExtractData> deepCopyOf(const std::vector<RectExtractData>& rects) {
  std::vector<RectExtractData> copies;
  copies.reserve(rects.size());
  for (const RectExtractData& rect : rects) copies.push_back(RectExtractData::fromMap(rect.toMap()));
  return copies;
}

}  // namespace

// Writes one row outside the transactions that _transactAsync runs, so it suits edits that need no
// second row to change with them.
QCoro::Task<bool> PdfCardControllerImpl::_updateContentRowAsync(const DocCardContent& content) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await _contentRepos.updateAsync(content, *database);
}

QCoro::Task<bool> PdfCardControllerImpl::_updateCardRowAsync(const DocCard& card) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await _cardRepos.updateAsync(card, *database);
}

// Searches the card's own contents instead of _contentMap, so a content id that belongs to another
// card gives null, just as an unknown card does.
std::shared_ptr<DocCardContentEx> PdfCardControllerImpl::_contentOfCard(const QString& cardId,
                                                                      const QString& contentId) const {
  const auto card = _cardMap.find(cardId);
  if (card == _cardMap.end()) return nullptr;
  for (const auto& content : card->second->contents)
    if (content->content.id == contentId) return content;
  return nullptr;
}

// Carries out a content edit for the methods below. The change runs before anything here suspends,
// so it may use references and indexes that are valid at the time of the call. The whole content
// is copied first, which lets a change touch several fields without having its own way of undoing
// them.
QCoro::Task<bool> PdfCardControllerImpl::_changeContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                             std::function<void(DocCardContent&)> change) {
  const DocCardContent before = content->content;
  change(content->content);
  // Refreshed before the write, so the edit shows without waiting for the database; a failed write
  // refreshes once more with the old values.
  content->refresh();
  _pageIndex.invalidate();
  if (co_await _updateContentRowAsync(content->content)) co_return true;
  content->content = before;
  content->refresh();
  _pageIndex.invalidate();
  co_return false;
}

QCoro::Task<bool> PdfCardControllerImpl::updateContentExtractStyleAsync(QString contentId,
                                                                       std::optional<EExtractDisplayStyle> style) {
  const auto self = shared_from_this();
  const auto found = _contentMap.find(contentId);
  if (found == _contentMap.end()) co_return false;
  // An empty style is stored as it is and so clears the content's earlier one.
  co_return co_await _changeContentAsync(found->second,
                                         [style](DocCardContent& content) { content.extractDisplayStyle = style; });
}

QCoro::Task<bool> PdfCardControllerImpl::updateTextInputContentAsync(QString contentId, QString plainText,
                                                                    QString styledTextJson) {
  const auto self = shared_from_this();
  const auto found = _contentMap.find(contentId);
  if (found == _contentMap.end() || found->second->content.type != EPickType::textInput) co_return false;
  // This reference is used only before the first suspension. Unchanged text counts as success and
  // costs neither a refresh nor a write.
  const DocCardContent& stored = found->second->content;
  if (stored.pickText == plainText && stored.styledTextJson == styledTextJson) co_return true;
  co_return co_await _changeContentAsync(found->second, [&](DocCardContent& content) {
    content.pickText = plainText;
    content.styledTextJson = styledTextJson;
  });
}

QCoro::Task<bool> PdfCardControllerImpl::updateCanvasContentSizeAsync(QString contentId, QSizeF sizeMm) {
  const auto self = shared_from_this();
  const auto found = _contentMap.find(contentId);
  if (found == _contentMap.end() || found->second->content.type != EPickType::canvas) co_return false;
  // A canvas keeps its size as encoded text in the position field. Comparing the encoded form
  // means that two sizes with the same encoding cause no write.
  const QString encoded = encodeCardCanvasContentSize(sizeMm);
  if (found->second->content.position == encoded) co_return true;
  co_return co_await _changeContentAsync(found->second,
                                         [&](DocCardContent& content) { content.position = encoded; });
}

QCoro::Task<bool> PdfCardControllerImpl::updateContentDataAsync(QString cardId, QString contentId,
                                                               std::vector<TextExtractData> textExtractData,
                                                               QString pickText, QStringList includeHyperLinks) {
  const auto self = shared_from_this();
  const auto content = _contentOfCard(cardId, contentId);
  if (!content) co_return false;
  // The three fields are replaced together and without comparing them first, so even identical
  // data is written.
  co_return co_await _changeContentAsync(content, [&](DocCardContent& held) {
    held.pickText = pickText;
    held.textExtractData = textExtractData;
    held.includeHyperLinks = includeHyperLinks;
  });
}

QCoro::Task<bool> PdfCardControllerImpl::updateRectExtractDataAsync(QString cardId, QString contentId,
                                                                   std::vector<RectExtractData> rectExtractData,
                                                                   std::optional<QString> position,
                                                                   PickTextUpdate pickText) {
  const auto self = shared_from_this();
  const auto content = _contentOfCard(cardId, contentId);
  if (!content) co_return false;
  co_return co_await _changeContentAsync(content, [&](DocCardContent& held) {
    // Copied in depth, so that later changes to the caller's pieces cannot alter the held content
    // without a write.
    held.rectExtractData = deepCopyOf(rectExtractData);
    // A given text wins, even when keepPickTextEmpty is set as well. The flag alone clears the
    // stored text, and with neither the text stays. A missing position likewise leaves the stored
    // one alone.
    if (pickText.pickText) {
      held.pickText = *pickText.pickText;
    } else if (pickText.keepPickTextEmpty) {
      held.pickText.clear();
    }
    if (position) held.position = *position;
  });
}

QCoro::Task<bool> PdfCardControllerImpl::updateContentExtractPicutre(const DocCardContent& content,
                                                                    QString picturePath) {
  const auto self = shared_from_this();
  const auto found = _contentMap.find(content.id);
  // The argument must be the held object itself, compared by address; a copy with the same id is
  // refused. It is not read again after this line, so the reference need not survive the write.
  if (found == _contentMap.end() || &found->second->content != &content) co_return false;
  co_return co_await _changeContentAsync(found->second,
                                         [&](DocCardContent& held) { held.extractPicture = picturePath; });
}

// Refreshes the content without changing or storing anything; an unknown id is ignored.
void PdfCardControllerImpl::notifyContentRefresh(const QString& contentId) {
  const auto found = _contentMap.find(contentId);
  if (found != _contentMap.end()) found->second->refresh();
}

QCoro::Task<bool> PdfCardControllerImpl::updateCarColorAsync(QString cardId, quint32 color,
                                                            std::optional<QHash<QString, quint32>> contentsColor) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) co_return false;
  const auto card = found->second;
  const quint32 cardColor = card->card.color;
  // Old colours are kept by position, entry i belonging to content i, so the order of the contents
  // must stay the same until the restore below.
  std::vector<quint32> contentColors;
  card->card.color = color;
  for (const auto& content : card->contents) {
    contentColors.push_back(content->content.color);
    // A content missing from the map takes the card's colour. With card colour 5 and a map of only
    // a to 7, content a gets 7 and content b gets 5. Without a map they all get 5.
    content->content.color = contentsColor ? contentsColor->value(content->content.id, color) : color;
    content->refresh();
  }
  // One transaction for all the rows, so a failure part way does not leave the card stored in one
  // colour and some contents in another.
  const auto failure = co_await _transactAsync([this, card](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    _require(co_await _cardRepos.updateAsync(card->card, txn), "更新卡片失败");
    for (const auto& content : card->contents)
      _require(co_await _contentRepos.updateAsync(content->content, txn), "更新卡片内容失败");
  });
  if (!failure) co_return true;
  qWarning().noquote() << QStringLiteral("更新失败失败！") + *failure;
  card->card.color = cardColor;
  // The views showed the colours that were not stored; they repaint with the
  // stored ones.
  for (std::size_t i = 0; i < card->contents.size(); ++i) {
    card->contents[i]->content.color = contentColors[i];
    card->contents[i]->refresh();
  }
  co_return false;
}

// Link lists. A removed id that cannot be stored goes back to its old place,
// so that memory keeps the stored order.

QCoro::Task<bool> PdfCardControllerImpl::addLinkByAsync(QString cardId, QString linkId) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) co_return false;
  const auto card = found->second;
  // Duplicates are not checked: adding an id that is already there gives a second entry.
  card->card.linkBy << linkId;
  if (co_await _updateCardRowAsync(card->card)) co_return true;
  card->card.linkBy.removeLast();
  co_return false;
}

QCoro::Task<bool> PdfCardControllerImpl::removeLinkByAsync(QString cardId, QString linkId) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) co_return false;
  const auto card = found->second;
  // Finds the first match only. Removing a from a, b, a leaves b, a, and a failed write puts a
  // back at index 0. An id that is not in the list gives false without a write.
  const qsizetype index = card->card.linkBy.indexOf(linkId);
  if (index < 0) co_return false;
  card->card.linkBy.removeAt(index);
  if (co_await _updateCardRowAsync(card->card)) co_return true;
  card->card.linkBy.insert(index, linkId);
  co_return false;
}

QCoro::Task<bool> PdfCardControllerImpl::addIncludeLinkAsync(QString cardId, QString contentId, QString linkId) {
  const auto self = shared_from_this();
  const auto content = _contentOfCard(cardId, contentId);
  if (!content) co_return false;
  co_return co_await _changeContentAsync(content,
                                         [&](DocCardContent& held) { held.includeHyperLinks << linkId; });
}

QCoro::Task<bool> PdfCardControllerImpl::removeIncludeLinkAsync(QString cardId, QString contentId, QString linkId) {
  const auto self = shared_from_this();
  const auto content = _contentOfCard(cardId, contentId);
  if (!content) co_return false;
  const qsizetype index = content->content.includeHyperLinks.indexOf(linkId);
  if (index < 0) co_return false;
  // The index stays valid because the helper applies the change before it suspends. Undoing needs
  // no insert here, as the helper restores the whole content.
  co_return co_await _changeContentAsync(content,
                                         [index](DocCardContent& held) { held.includeHyperLinks.removeAt(index); });
}

QCoro::Task<bool> PdfCardControllerImpl::removeMissingLinkByAsync(QString cardId, QStringList linkIds) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) {
    qWarning().noquote() << kMergeTag + QStringLiteral(" removeMissingLinkBy failed: card missing cardId=%1 missingLinkIds=%2")
                                            .arg(cardId, linkIds.join(QStringLiteral(",")));
    co_return false;
  }
  // The set drops repeated ids and makes each lookup below cheap. Its order is unspecified, so the
  // ids in the later log lines may be in any order.
  const QSet<QString> missing(linkIds.begin(), linkIds.end());
  if (missing.isEmpty()) co_return true;
  const auto card = found->second;
  // The whole list is kept because entries may go from several places at once. Removing a from a,
  // b, a, c takes out both and leaves b, c.
  const QStringList before = card->card.linkBy;
  card->card.linkBy.removeIf([&](const QString& id) { return missing.contains(id); });
  // Entries are only ever taken out, so an equal size proves that nothing matched. That counts as
  // success here, whereas removeLinkByAsync returns false for an absent id.
  if (card->card.linkBy.size() == before.size()) co_return true;
  const QString joined = QStringList(missing.begin(), missing.end()).join(QStringLiteral(","));
  if (!co_await _updateCardRowAsync(card->card)) {
    card->card.linkBy = before;
    qWarning().noquote() << kMergeTag + QStringLiteral(" removeMissingLinkBy failed: persist failed cardId=%1 missingLinkIds=%2")
                                            .arg(cardId, joined);
    co_return false;
  }
  qInfo().noquote() << kMergeTag + QStringLiteral(" removeMissingLinkBy success cardId=%1 missingLinkIds=%2")
                                       .arg(cardId, joined);
  co_return true;
}
