/*
 * Adds a card's node to the mind map in a coroutine and then brings it into view. addAsync
 * prepares the map, turns down a card that already has a node, builds and places the node and runs
 * the add command; the view is touched only after that command succeeds. Focusing is spread over
 * later frames, because the canvas may have no rectangle yet.
 */
#include "pages/study/card_mind_node_adder.h"

#include "controllers/mind_map_controller_impl.h"
#include "controllers/study_detail_visual_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/study/study_detail_notice.h"

namespace {

void warn(QWidget* context, const QString& message) {
  if (context && context->window())
    StudyDetailNotice::show(*context->window(), message, StudyDetailNotice::warningMs);
}

}  // namespace

CardMindNodeAdder::CardMindNodeAdder(std::shared_ptr<MindMapControllerImpl> mindMaps,
                                     std::shared_ptr<CommandManager> commands,
                                     std::shared_ptr<StudyDetailVisualController> visuals)
    : _mindMaps(std::move(mindMaps)), _commands(std::move(commands)), _visuals(std::move(visuals)) {}

QCoro::Task<void> CardMindNodeAdder::addAsync(QPointer<QWidget> context, std::shared_ptr<DocCardWithDetail> card) {
  // Kept in the coroutine frame, this holds the object alive across the awaits. It requires that
  // the adder is owned by a shared_ptr.
  auto self = shared_from_this();
  if (!card || !_mindMaps || !_commands) co_return;
  // Awaited before the duplicate check, which reads the map's nodes.
  co_await _mindMaps->initAsync();
  if (_mindMaps->containsCardNode(card->card.id)) {
    warn(context, QStringLiteral("该卡片已添加到脑图"));
    co_return;
  }
  const auto node = _mindMaps->buildCardMindNode(*card);
  const QPointF position = _mindMaps->calculateNewCardNodePosition(*node, *card);
  if (!co_await _commands->commandAddMindNodeAsync(card->card, node, position)) {
    warn(context, QStringLiteral("添加到脑图失败"));
    co_return;
  }
  _ensureMindMapVisible();
  _scheduleFocusMindNode(context, node->id(), focusAttempts);
}

void CardMindNodeAdder::_ensureMindMapVisible() {
  // A toggle would hide a view that is already shown, hence the test first.
  if (_visuals && !_visuals->isVisible(ViewType::mindMap)) _visuals->toggleView(ViewType::mindMap);
}

void CardMindNodeAdder::_scheduleFocusMindNode(QPointer<QWidget> context, QString nodeId, int remainAttempts) {
  // A waiting frame must not keep the adder alive, so it holds a weak pointer and does nothing
  // once the adder is gone.
  std::weak_ptr<CardMindNodeAdder> weak = weak_from_this();
  _frames.afterNextFrame(context, [weak, context, nodeId, remainAttempts] {
    const auto self = weak.lock();
    if (!self) return;
    self->_mindMaps->selectNode(nodeId);
    // With focusAttempts at 3, the frames run with 3, 2 and 1 attempts left. If there is still no
    // rectangle at 1, the node stays selected but is not scrolled to.
    if (!self->_mindMaps->viewPortCanvasRect()) {
      if (remainAttempts > 1) self->_scheduleFocusMindNode(context, nodeId, remainAttempts - 1);
      return;
    }
    const auto found = self->_mindMaps->nodes().find(nodeId);
    if (found != self->_mindMaps->nodes().end()) self->_mindMaps->comfirmVisual(found->second->rect());
  });
}
