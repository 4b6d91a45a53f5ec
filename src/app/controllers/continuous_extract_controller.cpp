/*
 * Keeps the id of the card that takes new extracts, and voids or ends the extraction when what it
 * rests on changes. start and stop set the target first and then raise both counters. The watchers
 * made in onInit do less: an undo or redo only voids running interactions, a change of the shown
 * documents also raises the session counter but keeps the target, and a card list change stops the
 * extraction once target() no longer finds the card.
 */
#include "controllers/continuous_extract_controller.h"

#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"

ContinuousExtractController::~ContinuousExtractController() { onClose(); }

void ContinuousExtractController::onInit() {
  if (const auto cards = registeredController<PdfCardController>()) {
    const CardListModel* list = &cards->cardList();
    const auto check = [this] { _stopWhenTargetGone(); };
    _cardListConnections.push_back(QObject::connect(list, &QAbstractItemModel::rowsRemoved, check));
    _cardListConnections.push_back(QObject::connect(list, &QAbstractItemModel::rowsInserted, check));
    _cardListConnections.push_back(QObject::connect(list, &QAbstractItemModel::modelReset, check));
  }
  if (const auto commands = registeredController<CommandManager>())
    _workers.push_back(commands->undoRedoRevision.subscribe([this](qint64) { invalidateInteraction(); }));
  if (const auto documents = registeredController<DocumentController>()) {
    auto shown = std::make_shared<std::vector<std::optional<QString>>>();
    const auto keysOf = [](const DocumentController& controller) {
      std::vector<std::optional<QString>> keys;
      for (const auto& document : controller.displayedDocuments())
        keys.push_back(document ? std::optional(document->filePathName) : std::nullopt);
      return keys;
    };
    *shown = keysOf(*documents);
    // The callback holds the controller weakly, so this subscription does not prolong its life.
    std::weak_ptr<DocumentController> weak = documents;
    _workers.push_back(documents->stateRevision.subscribe([this, shown, weak, keysOf](qint64) {
      const auto documents = weak.lock();
      if (!documents) return;
      auto now = keysOf(*documents);
      // The revision also rises when only the active viewport changes, which leaves the keys equal
      // and ends here. Swapping the documents of two viewports, {a, b} to {b, a}, counts as a
      // change.
      if (now == *shown) return;
      *shown = std::move(now);
      // The remembered keys are already updated here, even while inactive, so a later extraction
      // is compared with what is shown then.
      if (!isActive()) return;
      invalidateInteraction();
      sessionCounter.set(sessionCounter.value() + 1);
    }));
  }
}

void ContinuousExtractController::onClose() {
  // From here on isInteractionCurrent refuses every token. The destructor calls this again after
  // an explicit close, which finds both lists empty.
  _closed = true;
  _workers.clear();
  for (const auto& connection : _cardListConnections) QObject::disconnect(connection);
  _cardListConnections.clear();
}

void ContinuousExtractController::start(const std::shared_ptr<DocCardWithDetail>& card) {
  if (_pageExiting || !card) return;
  const auto cards = registeredController<PdfCardController>();
  if (!cards) return;
  const auto found = cards->cardMap().find(card->card.id);
  // Compares the pointer too: a copy with the same id is refused.
  if (found == cards->cardMap().end() || found->second != card) return;
  targetCardId.set(card->card.id);
  invalidateInteraction();
  sessionCounter.set(sessionCounter.value() + 1);
}

void ContinuousExtractController::stop() {
  targetCardId.set(std::nullopt);
  invalidateInteraction();
  sessionCounter.set(sessionCounter.value() + 1);
}

void ContinuousExtractController::invalidateInteraction() { interactionCounter.set(interactionCounter.value() + 1); }

bool ContinuousExtractController::isInteractionCurrent(qint64 token) const {
  return !_closed && token == interactionCounter.value();
}

void ContinuousExtractController::beginPageExit() {
  _pageExiting = true;
  stop();
}

void ContinuousExtractController::cancelPageExit() { _pageExiting = false; }

std::shared_ptr<DocCardWithDetail> ContinuousExtractController::target() const {
  const auto& id = targetCardId.value();
  const auto cards = registeredController<PdfCardController>();
  if (!id || !cards) return nullptr;
  const auto found = cards->cardMap().find(*id);
  return found == cards->cardMap().end() ? nullptr : found->second;
}

void ContinuousExtractController::_stopWhenTargetGone() {
  if (isActive() && !target()) stop();
}
