#pragma once

#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct DocCardWithDetail;

// Continuous extraction: while a target card is set, every new extract is
// appended to it instead of becoming a card of its own. The interaction
// counter voids the follow-ups of asynchronous steps started before it
// changed (a token is its value when the step began); the session counter
// tells the extraction tool to drop its gestures and selections.
class ContinuousExtractController {
 public:
  ~ContinuousExtractController();

  // Follows the card list, the undo history and the shown documents of the
  // workspace, where they are registered.
  void onInit();
  void onClose();

  // Only the card store's own instance of a card, and never while the
  // study page is being left.
  void start(const std::shared_ptr<DocCardWithDetail>& card);
  void stop();
  void invalidateInteraction();
  bool isInteractionCurrent(qint64 token) const;
  void beginPageExit();
  void cancelPageExit();
  bool isPageExiting() const { return _pageExiting; }

  bool isActive() const { return targetCardId.value().has_value(); }
  // The stored card of the target id; none when none is set or the store
  // no longer holds it.
  std::shared_ptr<DocCardWithDetail> target() const;

  tk::Rx<std::optional<QString>> targetCardId;
  tk::Rx<qint64> interactionCounter{0};
  tk::Rx<qint64> sessionCounter{0};

 private:
  void _stopWhenTargetGone();

  bool _pageExiting = false;
  bool _closed = false;
  std::vector<tk::Subscription> _workers;
  std::vector<QMetaObject::Connection> _cardListConnections;
};
