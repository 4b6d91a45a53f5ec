/*
 * Replaces the extract data, text and link list of a card content, and keeps the links' own
 * container lists in step. A run saves the stored values and switches from them to the new ones;
 * undo is the same switch with the two sides exchanged. The viewers and card nodes are refreshed
 * only after both the content and its links have been written.
 */
#include "pages/command/command_update_content_data.h"

#include "controllers/hyper_link_controller.h"
#include "pages/command/card_node_refresh.h"
#include "pages/command/card_store_lookup.h"
#include "pages/command/command_viewer_refresh.h"
#include "base/registered_controller.h"

namespace {

// Keeps the order of `ids`. With {a, b} and {b, c} the result is {a}; with the arguments exchanged
// it is {c}, which is how one helper finds both the added and the dropped links.
QStringList missingFrom(const QStringList& ids, const QStringList& others) {
  QStringList missing;
  for (const QString& id : ids) {
    if (!others.contains(id)) missing << id;
  }
  return missing;
}

// Adds the content to the links of `added` and takes it out of those of
// `dropped`; at the first failure reverses the steps done.
QCoro::Task<bool> moveLinkContainersAsync(QString contentId, QStringList added, QStringList dropped) {
  // An unchanged link list succeeds here, even when no link controller is registered.
  if (added.isEmpty() && dropped.isEmpty()) co_return true;
  const auto links = registeredController<HyperLinkController>();
  if (!links) co_return false;
  QStringList addedDone;
  QStringList droppedDone;
  bool complete = true;
  for (const QString& linkId : added) {
    // The result is stored in `complete` inside the condition, so a failed addition also keeps the
    // removal loop from starting.
    if (!(complete = co_await links->addLinkContainerAsync(linkId, contentId))) break;
    addedDone << linkId;
  }
  for (qsizetype index = 0; complete && index < dropped.size(); ++index) {
    if (!(complete = co_await links->removeLinkContainerAsync(dropped[index], contentId))) break;
    droppedDone << dropped[index];
  }
  if (complete) co_return true;
  // The step that failed was not recorded, so just the finished ones are reversed.
  for (const QString& linkId : addedDone) co_await links->removeLinkContainerAsync(linkId, contentId);
  for (const QString& linkId : droppedDone) co_await links->addLinkContainerAsync(linkId, contentId);
  co_return false;
}

}  // namespace

QCoro::Task<bool> CommandUpdateContentData::excuteAsync() {
  const auto cards = registeredController<PdfCardController>();
  const auto content = cards ? contentOfCard(*cards, cardId, contentId) : nullptr;
  if (!content) co_return false;
  oldExtractDatas = content->content.textExtractData;
  oldSelectedText = content->content.pickText;
  oldContainLinks = content->content.includeHyperLinks;
  co_return co_await _switchAsync({oldExtractDatas, oldSelectedText, oldContainLinks},
                                  {extractDatas, selectedText, containLinks});
}

QCoro::Task<bool> CommandUpdateContentData::undoAsync() {
  return _switchAsync({extractDatas, selectedText, containLinks}, {oldExtractDatas, oldSelectedText, oldContainLinks});
}

QCoro::Task<bool> CommandUpdateContentData::_switchAsync(Data from, Data to) {
  if (!co_await _writeAsync(to)) co_return false;
  if (!co_await moveLinkContainersAsync(contentId, missingFrom(to.containLinks, from.containLinks),
                                        missingFrom(from.containLinks, to.containLinks))) {
    // The link helper has already reversed its own steps by now, which leaves the content's data
    // to put back.
    co_await _writeAsync(from);
    co_return false;
  }
  refreshViewersOf(filePathName);
  remeasureRegisteredCardNodes(cardId);
  co_return true;
}

QCoro::Task<bool> CommandUpdateContentData::_writeAsync(const Data& data) {
  const auto cards = registeredController<PdfCardController>();
  co_return cards&& co_await cards->updateContentDataAsync(cardId, contentId, data.extractDatas, data.selectedText,
                                                           data.containLinks);
}
