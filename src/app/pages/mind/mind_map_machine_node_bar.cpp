/*
 * Carries out choices made for a selected board or node: filling a board with a picked colour,
 * styling the extracts of a node's card and adding a card to the current review group. Each
 * coroutine may wait on a dialog or a controller while the machine or the widget goes away. They
 * therefore hold the widget in a QPointer, and those that use the machine afterwards watch its
 * _alive token and test it first.
 */
#include "pages/review/current_review_group_membership.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/review_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "utils/dialog_answer.h"
#include "pages/study/state_machine/extract_style_panel.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

// The platform's picker with its hue-saturation area, hue slider and RGB and
// hex values; none when it is cancelled.
QCoro::Task<std::optional<QColor>> showColorPickerDialogAsync(QWidget& context, QColor color) {
  auto* dialog = new QColorDialog(color, context.window());
  dialog->setWindowTitle(QStringLiteral("选择填充颜色"));
  // Qt's own dialog is needed for the button texts below, since a native one offers no
  // QDialogButtonBox to find.
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("确定"));
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setText(QStringLiteral("取消"));
  }
  const QColor picked = co_await awaitDialogAnswerAsync(dialog, &QColorDialog::selectedColor);
  // A cancelled dialog answers with an invalid colour.
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked;
}

}  // namespace

QCoro::Task<> MindMapMachine::_handleBackgroundBoardFillAsync(QPointer<QWidget> context,
                                                              std::shared_ptr<MindMapBackgroundBoard> board) {
  if (!context || !board) co_return;
  const std::weak_ptr<int> alive = _alive;
  const auto picked = co_await showColorPickerDialogAsync(*context, QColor::fromRgba(board->fillColor));
  if (alive.expired() || !picked) co_return;
  // Read after the dialog has closed, so the old colour handed to the command is the one in force
  // at that moment and not the one from when the dialog opened.
  const quint32 previous = board->fillColor;
  co_await commandManager->commandSetMindMapBackgroundBoardStyleAsync(board, picked->rgba(), previous);
  if (!alive.expired()) controller->selectBackgroundBoard(board->id);
}

QCoro::Task<> MindMapMachine::_showSelectedNodeExtractStyleDialogAsync(QPointer<QWidget> context) {
  const auto node = controller->selectedNode;
  if (!context || !node || !_cardOf(*node)) co_return;
  // Read again at every rebuild: the choices change the card in the store.
  const auto cardOfNode = [cards = cardController, cardId = node->cardId()]() -> std::shared_ptr<DocCardWithDetail> {
    // Works on copies of the card controller and the card id, so the lookup does not depend on the
    // machine or on the node staying selected. A card that is no longer in the map gives null.
    const auto found = cards->cardMap().find(cardId);
    return found != cards->cardMap().end() ? found->second : nullptr;
  };
  // The panel is given functions instead of values. The content is the card's first extract, or
  // null if the card is gone or has no extracts.
  co_await ExtractStylePanel::showAsync(
      *context, {.card = cardOfNode, .content = [cardOfNode]() -> std::shared_ptr<DocCardContentEx> {
                   const auto card = cardOfNode();
                   if (!card) return nullptr;
                   const auto extracts = _extractContents(*card);
                   return extracts.empty() ? nullptr : extracts.front();
                 }});
}

bool MindMapMachine::_canAddCardToCurrentReviewGroup(const DocCardWithDetail& card) const {
  const auto reviews = CurrentReviewGroupMembership::ensureReviewController();
  return CurrentReviewGroupMembership::canAdd(*reviews, card.card.id, card.card.studysetId);
}

QCoro::Task<> MindMapMachine::_addMindNodeCardToCurrentReviewGroupAsync(QPointer<QWidget> context,
                                                                        std::shared_ptr<DocCardWithDetail> card) {
  if (!card) co_return;
  const std::weak_ptr<int> alive = _alive;
  // The callback lets the adding code ask, while it runs, whether the machine and the widget are
  // still there. The same test is repeated below before _notice is used.
  const auto result = co_await CurrentReviewGroupMembership::addAsync(
      CurrentReviewGroupMembership::ensureReviewController(), card->card.id, card->card.studysetId,
      [alive, context] { return !alive.expired() && context; });
  if (alive.expired() || !context) co_return;
  // Not every result has a notice; without one nothing is shown.
  if (const auto notice = CurrentReviewGroupMembership::noticeOf(result)) _notice(*notice);
}
