// The text bar over a fresh text selection and its actions.
#include "controllers/card_view_tab_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/tape_settings.h"
#include "controllers/web_view_search_controller.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_auto_extract_select_card_view.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_text_payload.h"

#include <QUuid>

namespace {

// Turns a fresh text selection into a card extract, copied text, a translation, an outline entry,
// a bookmark, tapes or a hyperlink. While continuous extraction is active the selection is added
// at once in the target card's color; otherwise a bar opens and a tap starts one detached action.
// In both cases the selection is cleared right after the task was started, so the task must have
// read it before its first wait. Tapes and hyperlinks are built from the same merged page
// rectangles.
constexpr double millimetresPerPoint = 25.4 / 72;

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Rectangles that only touch do not count: one from x 0 to 10 and one from 10 to 20 share a width
// of 0.
bool intersectsWithArea(const QRectF& a, const QRectF& b) {
  const QRectF common = a.intersected(b);
  return common.width() > 0 && common.height() > 0;
}

}  // namespace

void ToolAutoExtractToolbar::showTextExtractingToolbar(QWidget* context, const StudySet& studySet,
                                                       const QString& filePathName, PdfViewerController& controller,
                                                       QPointF endGlobalPos, double endHeight,
                                                       QPointF startGlobalPos, double startHeight) {
  const Anchors anchors{startGlobalPos, startHeight, endGlobalPos, endHeight};
  const auto viewer = _shared(filePathName, controller);
  // This comes before the context check, because appending opens no bar at this point.
  if (_continuous && _continuous->isActive()) {
    const auto target = _continuous->target();
    if (!target) {
      // Without a target card there is nothing to append to, so the mode ends. The selection stays
      // and no bar opens for it.
      _continuous->stop();
      return;
    }
    if (viewer)
      tk::detach(_addTextExtractAsync(context, studySet, target->card.color, filePathName, anchors, viewer),
                 QStringLiteral("appending a text extract"));
    // Must follow the start of the task above, which still needs the selection. It also runs when
    // no shared viewer was found.
    _clearTextSelection(controller);
    return;
  }
  if (!context || !viewer) return;
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  const QPointer<QWidget> guard(context);
  // Serves both the command callback and the tap outside. It captures copies only, so it can
  // outlive this call.
  const auto clearSelection = [weak, viewer] {
    if (const auto self = weak.lock()) {
      self->hideToolbar();
      self->_clearTextSelection(*viewer);
    }
  };
  _showBar(
      *context, textBarCommands(), {}, barHeight,
      [&](const QRectF& screen, QSizeF size) {
        return ToolBarHelper::calculateTextExtractToolBarPos(screen, endGlobalPos, startGlobalPos, size, endHeight);
      },
      [weak, guard, studySet, filePathName, viewer, anchors, clearSelection](const ToolbarCommand& command) {
        const auto self = weak.lock();
        if (!self) return;
        // The action reads the selection before it waits, so it may go at once.
        tk::detach(self->_handdleTextExtractingToolTapAsync(guard, studySet, filePathName, viewer, command, anchors),
                   QStringLiteral("a text bar action"));
        clearSelection();
      },
      clearSelection);
}

// Runs one command of the text bar. A color adds the extract and returns early; the named commands
// work on the text and rectangles collected up front.
QCoro::Task<void> ToolAutoExtractToolbar::_handdleTextExtractingToolTapAsync(
    QPointer<QWidget> context, StudySet studySet, QString filePathName, std::shared_ptr<PdfViewerController> viewer,
    ToolbarCommand command, Anchors anchors) {
  auto self = shared_from_this();
  if (command.color) {
    co_await _addTextExtractAsync(context, studySet, *command.color, filePathName, anchors, viewer);
    co_return;
  }
  // The caller clears the selection as soon as this coroutine first suspends, so the pieces are
  // taken before any wait.
  const std::vector<TextExtractData> pieces = ToolAutoExtract::_selectedTextExtractData(*viewer);
  QString text;
  std::vector<PageRect> rects;
  for (const TextExtractData& piece : pieces) {
    // Pieces are joined without a separator, so "foo " and "bar" give "foo bar".
    text += piece.text;
    for (const QRectF& bound : piece.bounds) mergeLineRect(rects, {int(piece.pageNumber), bound});
  }
  if (command.name == QStringLiteral("复制")) {
    co_await _copyTextAsync(text);
  } else if (command.name == QStringLiteral("翻译")) {
    _translate(text);
  } else if (command.name == QStringLiteral("大纲")) {
    // The title is read from the live selection, which still exists because nothing on this path
    // has waited yet.
    co_await _addOutlineAsync(context, _buildOutlineTitleFromSelection(*viewer), viewer);
  } else if (command.name == QStringLiteral("书签")) {
    co_await _addBookmarkAsync(context, viewer);
  } else if (command.name == QStringLiteral("胶带")) {
    co_await _addTapesAsync(filePathName, std::move(rects));
  } else if (command.name == QStringLiteral("超链接")) {
    co_await _addHyperLinkAsync(context, studySet, filePathName, text, std::move(rects));
  }
}

// Puts the text on the system clipboard first and then stores it as an object payload with the
// same text. Empty text leaves both untouched.
QCoro::Task<void> ToolAutoExtractToolbar::_copyTextAsync(QString text) {
  if (text.isEmpty()) co_return;
  co_await Clipboard::writeSystemTextAsync(text);
  co_await Clipboard::setObjectPayloadAsync(std::make_shared<ClipboardTextPayload>(text), std::nullopt, text);
}

// The card panel comes out on its translation tab, which looks the text up.
void ToolAutoExtractToolbar::_translate(const QString& text) {
  if (text.isEmpty()) return;
  // toggleView would close a panel that is already open, so it is called only when the cards are
  // hidden.
  if (_visuals && !_visuals->isVisible(ViewType::cards)) _visuals->toggleView(ViewType::cards);
  if (_cardTabs) _cardTabs->changeTab(CardViewTabController::translationTab);
  if (_webSearches) _webSearches->searchText.set(text);
}

// Adds one tape per rectangle, all in a single command. Without rectangles, commands or a writable
// layer nothing is added.
QCoro::Task<void> ToolAutoExtractToolbar::_addTapesAsync(QString filePathName, std::vector<PageRect> rects) {
  auto self = shared_from_this();
  if (rects.empty() || !_commands || !_layers) co_return;
  const auto layerId = _layers->requireWritableLayerId(filePathName);
  if (!layerId) co_return;
  std::vector<Tape> tapes;
  for (const PageRect& item : rects) tapes.push_back(_buildTape(filePathName, *layerId, item));
  co_await _commands->commandAddTapeAsync(std::move(tapes));
}

// A tape is stored as a horizontal line with a thickness, so the rectangle is reduced to its
// middle line and its height.
Tape ToolAutoExtractToolbar::_buildTape(const QString& filePathName, const QString& layerId,
                                        const PageRect& item) const {
  const QDateTime now = QDateTime::currentDateTime();
  const double middle = item.rect.center().y();
  // Positions stay in page units while the width is in millimetres. A rectangle at (100, 200) of
  // 144 by 12 points gives a line from (100, 206) to (244, 206) with a width of 12 * 25.4 / 72,
  // about 4.23.
  Tape tape{.id = newUuid(),
            .studySetId = _documents ? _documents->currentStudySet().id : QString(),
            .filePathName = filePathName,
            .layerId = layerId,
            .pageNumber = item.pageNumber,
            .style = ETextureStyle::type1,
            .color = TapeSettings::defaultColor,
            .width = item.rect.height() * millimetresPerPoint,
            .coordinateSpace = EPositionType::pdfPage,
            .coordinateUnitVersion = 1,
            .start = QPointF(item.rect.left(), middle),
            .end = QPointF(item.rect.right(), middle),
            .creationTime = now,
            .lastUpdateTime = now,
            .isVisual = true};
  // The style and color set above remain in force only when there is no tape controller; otherwise
  // its current settings replace them.
  if (_tapes) {
    tape.style = _tapes->settings().currentTapeStyle.value();
    tape.color = _tapes->settings().currentTapeColor.value();
  }
  return tape;
}

// ---- hyperlinks ----

std::vector<DocCardContent> ToolAutoExtractToolbar::_calContainerCardOfLink(const QString& text,
                                                                            const std::vector<PageRect>& rects) const {
  // Collects the text extracts that the link lies in. The same words can occur in many places, so
  // a match needs both the text and a shared area on the page.
  std::vector<DocCardContent> contents;
  if (!_cards) return contents;
  for (const auto& [cardId, card] : _cards->cardMap()) {
    for (const auto& content : card->contents) {
      const DocCardContent& candidate = content->content;
      if (candidate.type != EPickType::textExtract || !candidate.pickText.contains(text)) continue;
      const bool overlaps = std::any_of(candidate.textExtractData.begin(), candidate.textExtractData.end(),
                                        [&](const TextExtractData& piece) {
                                          return std::any_of(rects.begin(), rects.end(), [&](const PageRect& rect) {
                                            // Bounds are relative to their page, so rectangles of
                                            // different pages must not be compared even when their
                                            // numbers overlap.
                                            return rect.pageNumber == piece.pageNumber &&
                                                   std::any_of(piece.bounds.begin(), piece.bounds.end(),
                                                               [&](const QRectF& bound) {
                                                                 return intersectsWithArea(bound, rect.rect);
                                                               });
                                          });
                                        });
      // Added once per content, however many of its pieces overlap the link.
      if (overlaps) contents.push_back(candidate);
    }
  }
  return contents;
}

// Lets the user pick a target card and stores a link from the selected text to it. Cancelling the
// pick stores nothing.
QCoro::Task<void> ToolAutoExtractToolbar::_addHyperLinkAsync(QPointer<QWidget> context, StudySet studySet,
                                                            QString filePathName, QString text,
                                                            std::vector<PageRect> rects) {
  auto self = shared_from_this();
  if (rects.empty() || !context || !_commands) co_return;
  // Found before the picker opens, so the containing extracts are those present at the tap and not
  // those present after the wait.
  const std::vector<DocCardContent> containers = _calContainerCardOfLink(text, rects);
  // The context is used for the last time here; it may be gone once the picker closes.
  const std::optional<DocCard> picked = co_await ToolAutoExtractSelectCardView::pickAsync(context->window());
  if (!picked) co_return;
  HyperLink link{.id = newUuid(),
                 .studysetId = studySet.id,
                 .filePathName = filePathName,
                 .hyperLinkType = HyperLinkType::inDocument,
                 .text = text,
                 .linkCardId = picked->id,
                 .creationTime = QDateTime::currentDateTime()};
  // A selection over several lines or pages keeps one position per merged rectangle.
  for (const PageRect& rect : rects) link.pos.push_back({rect.pageNumber, rect.rect});
  for (const DocCardContent& content : containers) link.containerCardContents << content.id;
  // The link is complete, container ids included, before it is moved into the command.
  co_await _commands->commandAddHyperLinkAsync(containers, std::move(link), *picked);
}
