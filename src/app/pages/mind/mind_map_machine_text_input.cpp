/*
 * Creates cards for typed text, appends text to existing cards, and runs the editor that lies over
 * a node. Creating and appending both store an empty content first, select the node, and open the
 * editor a frame later. Closing the editor submits: text is saved if it changed, and a content
 * left blank is removed again. The editor works in display sizes, so characters are scaled on the
 * way in and back on the way out. The coroutines test the `_alive` token after a wait before they
 * touch the machine again.
 */
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/text_style_preference_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "toolkit/async/detach.h"
#include "utils/card_rich_text_helper.h"

#include "folira/canvas_text_editor/text_editor_controller.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Clears a flag however the coroutine that set it ends.
struct FlagReset {
  // The flag is a member of the machine, so the reference dangles once the machine is destroyed.
  // The token is tested before the flag is written.
  std::weak_ptr<int> alive;
  bool& flag;
  ~FlagReset() {
    if (!alive.expired()) flag = false;
  }
};

}  // namespace

TextEditorOverlay* MindMapMachine::textInputEditor() const { return _editorEntry; }

// Builds the card with one content and an empty title, in memory only. Null when the content can't
// be built; callers must check.
std::shared_ptr<DocCardWithDetail> MindMapMachine::_buildTextInputCard(const QString& studySetId,
                                                                       const PdfCardController& cards) {
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = newUuid();
  card->card.studysetId = studySetId;
  card->card.title = QStringList{QString()};
  card->card.color = textInputCardColor;
  auto content = cards.buildTextInputContentForCard(*card);
  if (!content) return nullptr;
  // The id is read here because the next line moves the content away. `contentIds` and `contents`
  // have to list the same contents.
  card->card.contentIds = QStringList{content->content.id};
  card->contents.push_back(std::move(content));
  return card;
}

QPointF MindMapMachine::_buildRootNodePositionForCanvasPoint(MindNode& node, const DocCardWithDetail& card,
                                                             QPointF point) {
  // The node is sized first, since its height goes into the result: a tap at (100, 50) with a
  // height of 40 gives (100, 70).
  controller->caculateUISize(node, false, &card);
  return {point.x(), point.y() + node.height / 2};
}

QCoro::Task<> MindMapMachine::_handleCreateTextInputCardAsync(QPointer<QWidget> context) {
  if (!pendingCanvasPoint || !controller->currentMindmap) co_return;
  // Copied before the wait, because another tap may replace or clear the pending point meanwhile.
  const QPointF spot = *pendingCanvasPoint;
  const auto card = _buildTextInputCard(controller->currentMindmap->studySetId, *cardController);
  if (!card) co_return;
  auto node = controller->buildCardMindNode(*card);
  // Without a parent the node is a root, placed where the canvas was tapped.
  node->parent.reset();
  const QPointF position = _buildRootNodePositionForCanvasPoint(*node, *card, spot);
  const std::weak_ptr<int> alive = _alive;
  const bool added = co_await commandManager->commandAddMindMapTextInputCardAsync(card, node, position);
  // The token is tested first, as the lines below use members. When the command fails, the pending
  // point is left as it is.
  if (alive.expired() || !added) co_return;
  pendingCanvasPoint.reset();
  controller->selectNode(node->id(), true);
  controller->comfirmVisual(node->rect());
  // The flag lets a submit with blank text take back the whole card, not just its content.
  _showTextInputEditorLater(context, node->id(), card->contents.front()->content.id, {.isNewlyCreatedCard = true});
}

// Holds the node and card by shared pointer across the wait, so they stay valid even if the
// selection changes. Success selects that same node again before the editor opens.
QCoro::Task<> MindMapMachine::_handleAppendTextInputContentAsync(QPointer<QWidget> context) {
  const auto node = controller->selectedNode;
  const auto card = _selectedCard();
  if (!node || !card) co_return;
  const auto content = cardController->buildTextInputContentForCard(*card);
  if (!content) co_return;
  const std::weak_ptr<int> alive = _alive;
  const bool appended = co_await commandManager->commandAppendCardContentAsync(content, card);
  if (alive.expired()) co_return;
  if (!appended) {
    _notice(QStringLiteral("添加卡片文本失败"));
    co_return;
  }
  controller->selectNode(node->id(), true);
  _showTextInputEditorLater(context, node->id(), content->content.id, {.isNewlyAppendedContent = true});
}

void MindMapMachine::_showTextInputEditorLater(QWidget* context, const QString& nodeId, const QString& contentId,
                                               _TextInputOpening opening) {
  // Carries ids instead of objects and looks them up when the frame has passed, because the node
  // or content may have been deleted by then. In that case no editor opens.
  _frames.afterNextFrame(context, [this, alive = std::weak_ptr(_alive), host = QPointer(context), nodeId, contentId,
                            opening = std::move(opening)] {
    if (alive.expired() || !host) return;
    const auto node = controller->nodes().find(nodeId);
    const auto content = cardController->contentMap().find(contentId);
    if (node == controller->nodes().end() || content == cardController->contentMap().end()) return;
    _showTextInputEditor(host, node->second, content->second, opening);
  });
}

void MindMapMachine::_showTextInputEditor(QWidget* context, const std::shared_ptr<MindNode>& node,
                                          const std::shared_ptr<DocCardContentEx>& content,
                                          _TextInputOpening opening) {
  if (!context || !node || !content) return;
  const auto card = _cardOf(*node);
  // Opens only for text content that the node's card really holds and that has a rectangle in the
  // node. Otherwise it returns before closing an editor that is already open.
  if (!card || content->content.type != EPickType::textInput) return;
  const bool held = std::any_of(card->contents.begin(), card->contents.end(),
                                [&](const auto& each) { return each->content.id == content->content.id; });
  if (!held) return;
  const auto rect = controller->resolveTextInputContentRect(*node, content->content.id);
  if (!rect) return;
  _hideToolbar();
  // Has to come before the assignments below, because it resets the same fields.
  _hideEditor();

  _editingContentId = content->content.id;
  _editingNodeId = node->id();
  _newCardNodeId = opening.isNewlyCreatedCard ? std::optional(node->id()) : std::nullopt;
  _isNewlyAppendedContent = opening.isNewlyAppendedContent;
  controller->setEditingTextInputContent(content->content.id);
  _storedCharacters = CardRichTextHelper::resolveStyledText(content->content);
  const double fontSize = *node->contentTextStyle().fontSize;
  // Ratio between the node's text size and the base size. A node that shows text at 1.5 times the
  // base has a scale of 1.5.
  _displayScale = fontSize / CardRichTextHelper::baseFontSize;
  // Characters kept from a failed save are already in display sizes; scaling them again would
  // enlarge them.
  _displayCharacters = opening.keptDisplayCharacters
                           ? *opening.keptDisplayCharacters
                           : CardRichTextHelper::scaleForDisplay(*_storedCharacters, fontSize);

  // New text starts in the user's preferred style, at the node's size.
  const auto preferences = TextStylePreferenceController::ensureRegistered();
  TextStyle style = preferences->preferredStyle();
  style.fontSize = style.fontSize.value_or(CardRichTextHelper::baseFontSize) * _displayScale;
  _textEditor = std::make_shared<TextEditorController>(style);

  const double inset = textInputEditorInset;
  // The inset can use up a very small rectangle, so the size is raised to at least 1 by 1.
  QRectF editing = rect->adjusted(inset, inset, -inset, -inset);
  editing.setSize(editing.size().expandedTo(QSizeF(1, 1)));
  const QTransform view = controller->transformationController.value();
  // The rectangle is in canvas coordinates. The view transform takes it to the widget, and the
  // widget to the screen.
  const QPointF origin = context->mapToGlobal(view.map(editing.topLeft()));
  const double zoom = InfiniteCanvasController::zoomOf(view);
  const double scale = _displayScale;
  _editorContext = context;
  _editorEntry = new TextEditorOverlay(
      *context, _textEditor,
      {.topLeft = origin,
       .characters = *_displayCharacters,
       .size = editing.size(),
       .zoom = zoom,
       .initialLocalPos = opening.clickGlobalPos ? std::optional(*opening.clickGlobalPos - origin) : std::nullopt,
       .onClose =
           [this, alive = std::weak_ptr(_alive)] {
             // The overlay can close after the machine is gone, so the token is tested before the
             // submit starts.
             if (!alive.expired()) tk::detach(_submitTextInputEditingAsync(), QStringLiteral("storing typed card text"));
           },
       .onStyleChosen =
           [preferences, scale](const std::set<ExplicitTextStyleProperty>& properties, const TextStyle& chosen) {
             // Sizes chosen in the editor are display sizes and are divided back before they
             // become a preference: at scale 1.5, a chosen 30 is stored as 20. The callback copies
             // the scale and shares the preferences, so it doesn't need the machine.
             preferences->applyExplicitChange(properties, [scale](double size) { return size / scale; }, chosen);
           },
       .showResizeFrame = false,
       .fontSizeToDisplay = [scale](double size) { return std::optional(size / scale); },
       .fontSizeFromDisplay = [scale](double size) { return std::optional(size * scale); }});
}

// Closes the editor and resets all editing state. It can be called when nothing is open. Anything
// still needed afterwards must be copied out first.
void MindMapMachine::_hideEditor() {
  if (_editorEntry) {
    _editorEntry->hide();
    // Deleted later and not at once, since this can run from the overlay's own close callback.
    _editorEntry->deleteLater();
  }
  _editorEntry.clear();
  _editorContext.clear();
  if (const auto editor = std::exchange(_textEditor, nullptr)) editor->dispose();
  if (controller) controller->setEditingTextInputContent(std::nullopt);
  _editingContentId.reset();
  _editingNodeId.reset();
  _newCardNodeId.reset();
  _isNewlyAppendedContent = false;
  _storedCharacters.reset();
  _displayCharacters.reset();
  _displayScale = 1.0;
  // Also lifts the submit guard, which is why the submit sets it again after calling this.
  _isSubmittingText = false;
}

// A size the editor left as it showed it keeps its stored value exactly, so
// that text typed again unchanged compares equal.
StyledCharacterList MindMapMachine::_toStoredCharacters(const StyledCharacterList& edited) const {
  StyledCharacterList stored;
  stored.reserve(edited.size());
  for (std::size_t i = 0; i < edited.size(); ++i) {
    TextStyle style = edited[i].style;
    const double shown = style.fontSize.value_or(CardRichTextHelper::baseFontSize);
    // Undoes the display scale: at scale 1.5, a shown 30 becomes 20.
    style.fontSize = shown / _displayScale;
    // Compares by position with the text as it was opened. If the size shown is the stored one
    // scaled, the stored value is put back, even when it was unset; multiplying and dividing could
    // otherwise leave a rounding difference. The tolerance grows with the size, to 3e-8 at 30.
    if (_storedCharacters && i < _storedCharacters->size()) {
      const std::optional<double> was = (*_storedCharacters)[i].style.fontSize;
      const double scaled = was.value_or(CardRichTextHelper::baseFontSize) * _displayScale;
      if (std::abs(scaled - shown) <= 1e-9 * std::max(1.0, shown)) style.fontSize = was;
    }
    stored.emplace_back(edited[i].char_, style);
  }
  return stored;
}

QCoro::Task<> MindMapMachine::_submitTextInputEditingAsync() {
  // A second close while a submit is running does nothing.
  if (_isSubmittingText) co_return;
  if (!_editingContentId || !_textEditor) {
    _hideEditor();
    co_return;
  }
  _isSubmittingText = true;
  const std::weak_ptr<int> alive = _alive;
  FlagReset submitting{alive, _isSubmittingText};
  // Everything needed later is copied to locals here, because `_hideEditor` clears the members
  // before the first wait.
  const StyledCharacterList edited = _textEditor->characters();
  const StyledCharacterList before = _storedCharacters.value_or(StyledCharacterList{});
  const StyledCharacterList after = _toStoredCharacters(edited);
  const QString plainText = CardRichTextHelper::toPlainText(after);
  const QString contentId = *_editingContentId;
  const QString nodeId = _editingNodeId.value_or(QString());
  const std::optional<QString> newCardNodeId = _newCardNodeId;
  const bool appended = _isNewlyAppendedContent;
  const QPointer<QWidget> context = _editorContext;

  if (!plainText.trimmed().isEmpty()) {
    _hideEditor();
    _isSubmittingText = true;
    const QString serialized = CardRichTextHelper::serialize(after);
    // Unchanged text and styles cause no command. Both forms are compared, so a change of style
    // alone is still saved.
    if (plainText == CardRichTextHelper::toPlainText(before) && serialized == CardRichTextHelper::serialize(before))
      co_return;
    const bool stored = co_await commandManager->commandUpdateTextInputContentAsync(contentId, serialized, plainText);
    if (alive.expired()) co_return;
    if (stored) {
      if (controller->selectedNode) controller->selectNode(controller->selectedNode->id(), true);
      co_return;
    }
    _notice(QStringLiteral("保存卡片文本失败"));
    // What was typed comes back in the editor, so that it can be saved again.
    _isSubmittingText = false;
    // The two flags travel along, so that blanking the text in the reopened editor can still take
    // back the new card or content.
    _showTextInputEditorLater(context, nodeId, contentId,
                              {.isNewlyAppendedContent = appended,
                               .isNewlyCreatedCard = newCardNodeId.has_value(),
                               .keptDisplayCharacters = edited});
    co_return;
  }

  // From here on the text is blank, spaces included, and the content is to be removed.
  const auto content = cardController->contentMap().find(contentId);
  const auto card = content != cardController->contentMap().end()
                        ? cardController->cardMap().find(content->second->content.cardId)
                        : cardController->cardMap().end();
  _hideEditor();
  if (content == cardController->contentMap().end() || card == cardController->cardMap().end()) co_return;
  _isSubmittingText = true;
  // The records are copied out of the maps, since the iterators may not survive the waits below.
  const auto contentRecord = content->second;
  const auto cardRecord = card->second;
  // Tries the widest undo first: taking back a new card, then a new content, and a plain delete
  // only if neither applied. Each step that succeeds ends the submit.
  if (newCardNodeId &&
      co_await commandManager->cancelLatestMindMapTextInputCardCreationAsync(cardRecord->card.id, contentId,
                                                                              *newCardNodeId))
    co_return;
  if (alive.expired()) co_return;
  if (appended && co_await commandManager->cancelLatestCardContentAppendAsync(cardRecord->card.id, contentId))
    co_return;
  if (alive.expired()) co_return;
  // The token is tested after the wait and before the notice, which is a member.
  if (!co_await commandManager->commandDeleteCardContentAsync(contentRecord, cardRecord) && !alive.expired())
    _notice(QStringLiteral("删除空卡片文本失败"));
}
