// Making cards of extracts, and appending extracts to the target card of
// continuous extraction.
#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/new_extract_card.h"
#include "pages/study/state_machine/rect_extract_card.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "pages/study/study_detail_notice.h"
#include "base/stack_trace.h"

#include <QDebug>
// Turns extracts into new cards, or appends them to the target card while continuous extraction is
// active. The text path builds a card with its content, then either hands the content to
// _appendContinuousAsync or stores the card with a mind-map node, selects both and schedules the
// selected-card bar. The rectangle path renders its picture before adding the card. The counter
// read here is the token that _appendContinuousAsync takes before saving and compares afterwards,
// so a late result does not disturb a newer interaction.
qint64 ToolAutoExtractToolbar::_interactionToken() const {
  return _continuous ? _continuous->interactionCounter.value() : 0;
}

// Without a continuous controller there is no counter to compare, so a token counts as current.
bool ToolAutoExtractToolbar::_isInteractionCurrent(qint64 token) const {
  return !_continuous || _continuous->isInteractionCurrent(token);
}

std::function<void()> ToolAutoExtractToolbar::_selectedCardBarAfterExtract(
    QPointer<QWidget> context, StudySet studySet, QString filePathName, std::shared_ptr<PdfViewerController> viewer,
    Anchors anchors) {
  // Held weakly, so a pending callback does not keep the toolbar alive. The viewer is held
  // strongly, but may no longer be ready when the callback runs, hence the check inside.
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  return [weak, context, studySet, filePathName, viewer, anchors] {
    const auto self = weak.lock();
    if (!self || !context || !viewer->isReady()) return;
    self->showSelectedCardToolbar(context, QPointF(0, 0), studySet, filePathName, *viewer, anchors);
  };
}

QCoro::Task<void> ToolAutoExtractToolbar::_addTextExtractAsync(QPointer<QWidget> context, StudySet studySet,
                                                              QRgb color, QString filePathName, Anchors anchors,
                                                              std::shared_ptr<PdfViewerController> viewer) {
  auto self = shared_from_this();
  // Read before the first wait: the bar clears the selection right away.
  const std::vector<TextExtractData> pieces = ToolAutoExtract::_selectedTextExtractData(*viewer);
  if (pieces.empty() || !_commands || !_cards) co_return;
  QString text;
  // Pieces are joined without a separator: "ab" and "cd" give "abcd".
  for (const TextExtractData& piece : pieces) text += piece.text;
  auto card = newExtractCard(studySet, filePathName, EPickType::textExtract, color, _styles.get(), viewer->value());
  card->card.title = QStringList();
  // Shares the content with the card, so the edits through the reference below reach both the card
  // and the append path.
  const auto wrapped = card->contents.front();
  DocCardContent& content = wrapped->content;
  content.textExtractData = pieces;
  content.pickText = text;
  if (_tool)
    for (const auto& link : _tool->_calLinkInCardContent(filePathName, pieces, text))
      content.includeHyperLinks << link->id;
  const auto showBar = _selectedCardBarAfterExtract(context, studySet, filePathName, viewer, anchors);
  if (_continuous && _continuous->isActive()) {
    // A text extract has no picture to prepare, so the preparer is null.
    co_await _appendContinuousAsync(context, wrapped, viewer, showBar, nullptr);
    co_return;
  }
  // Checked only now, because appending to a target card works without a mind map while a new card
  // needs a node.
  if (!_mindMaps) co_return;
  const auto node = _mindMaps->buildCardMindNode(*card);
  const QPointF position = _mindMaps->calculateNewCardNodePosition(*node, *card);
  // Node and card are selected only once the store has succeeded; a failure leaves the selection
  // as it was.
  if (!co_await _commands->commandAddExtractAsync(wrapped, card, position, node)) co_return;
  _mindMaps->selectNode(node->id(), false);
  _cards->setSelection(card, wrapped);
  _frames.afterNextFrame(context, showBar);
}

QCoro::Task<bool> ToolAutoExtractToolbar::_addRectExtractAndFocusAsync(std::shared_ptr<DocCardWithDetail> card,
                                                                      std::shared_ptr<PdfViewerController> viewer) {
  auto self = shared_from_this();
  if (!card || card->contents.empty()) co_return false;
  // Rendered first, so a failed rendering stores no card.
  const std::optional<QByteArray> picture = co_await _renderJpgAsync(viewer, card->contents.front());
  if (!picture || !co_await rect_extract_card::addAsync(card, *picture, _commands, _cards, _mindMaps)) co_return false;
  // The viewer may have closed during the waits. The card is stored by then, so the result is
  // still true.
  if (viewer->isReady()) viewer->pdfDrawRefresh();
  co_return true;
}

QCoro::Task<void> ToolAutoExtractToolbar::_appendContinuousAsync(QPointer<QWidget> context,
                                                                std::shared_ptr<DocCardContentEx> content,
                                                                std::shared_ptr<PdfViewerController> viewer,
                                                                std::function<void()> afterAppend,
                                                                PicturePreparer preparePicture) {
  auto self = shared_from_this();
  if (!_continuous || !_commands || !_cards) co_return;
  // The id is copied before the wait, so the save keeps its target even if the target changes
  // meanwhile.
  const std::optional<QString> targetId = _continuous->targetCardId.value();
  if (!targetId) co_return;
  const qint64 token = _interactionToken();
  // Stays false when the command throws, so an exception and a plain refusal share the failure
  // path below, including the notice.
  bool appended = false;
  try {
    appended = co_await _commands->commandAppendContinuousExtractAsync(content, preparePicture, *targetId);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("连续摘录保存失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n') +
                              StackTrace::current();
  }
  if (!appended) {
    qDebug().noquote() << QStringLiteral("连续摘录保存失败: cardId=") + *targetId + QStringLiteral(" contentId=") +
                              content->content.id;
    _notice(context, QStringLiteral("连续摘录失败，请重试"), warningMs);
    co_return;
  }
  // The extract is already saved here. These checks only decide whether selection, redraw and bar
  // still follow.
  if (!context || !viewer->isReady() || !_isInteractionCurrent(token) || !_continuous->isActive()) co_return;
  const auto target = _continuous->target();
  if (!target) co_return;
  _cards->setSelection(target, content);
  // Checked again in case the context or the interaction changed during setSelection.
  if (!context || !_isInteractionCurrent(token)) co_return;
  viewer->pdfDrawRefresh();
  if (afterAppend) afterAppend();
}
