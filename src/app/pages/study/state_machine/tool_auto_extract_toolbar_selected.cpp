// The bars of a selected card extract, of a selected text box or picture,
// and the paste bar.
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "database/models/hyper_link.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "models/text_or_picture_ex.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/command/rect_extract_picture.h"
#include "pages/study/card_mind_node_adder.h"
#include "pages/study/state_machine/auto_extract_object_transform.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "pages/study/state_machine/extract_style_panel.h"
#include "toolkit/async/detach.h"
#include "utils/bounded_image_decode.h"

#include <QFile>

namespace {

// The marker around a tapped point that the bar keeps clear of.
QRectF tapTarget(QPointF point) { return QRectF(point - QPointF(2.5, 2.5), QSizeF(5, 5)); }

}  // namespace

// Opens the bar for the card selected in _cards. With complete anchors it is placed by the ends of
// the extract, otherwise by the tapped point. The callbacks hold the toolbar weakly and the viewer
// strongly, and the card itself is looked up again at the tap.
void ToolAutoExtractToolbar::showSelectedCardToolbar(QWidget* context, QPointF globalPoint, const StudySet& studySet,
                                                     const QString& filePathName, PdfViewerController& controller,
                                                     const Anchors& anchors) {
  // Hiding comes before the checks, so an old bar disappears even when there is nothing to show a
  // new one for.
  hideToolbar();
  const auto viewer = _shared(filePathName, controller);
  if (!context || !viewer || !_cards || !_cards->selectedContent()) return;
  const auto card = _cards->selectedCard();
  // The mind map command is offered only for a card that has no node there yet.
  const bool mayAddToMindMap = card && _mindMaps && !_mindMaps->containsCardNode(card->card.id);
  const bool continuous = _continuous && _continuous->isActive();
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  const QPointer<QWidget> guard(context);
  // The gap grows with the page: at zoom 2 it is twice extractedCardBarGap. It counts only when
  // the anchors are complete.
  const double gap = extractedCardBarGap * viewer->currentZoom();
  std::function<void()> onBarrierTap;
  // During continuous extraction the callback stays empty, so this code does not clear the card
  // selection on a tap outside.
  if (!continuous) {
    onBarrierTap = [weak, viewer] {
      const auto self = weak.lock();
      if (!self) return;
      self->hideToolbar();
      if (self->_cards) self->_cards->clearSelected();
      viewer->invalidate();
    };
  }
  _showBar(
      *context, selectedCardBarCommands(mayAddToMindMap), selectedCardIconNames(), barHeight,
      [&](const QRectF& screen, QSizeF size) {
        // This check must come first, as the optional positions are dereferenced below. The
        // fallback target for a tap at (100, 40) is the square from (97.5, 37.5) to (102.5, 42.5).
        if (!anchors.isComplete()) return ToolBarHelper::calculateToolBarPos(screen, tapTarget(globalPoint), size);
        return ToolBarHelper::calculateTextExtractToolBarPos(screen, *anchors.endGlobalPos, *anchors.startGlobalPos,
                                                             size, anchors.endHeight, gap);
      },
      [weak, guard, viewer](const ToolbarCommand& command) {
        const auto self = weak.lock();
        if (!self) return;
        // Only the bar goes here; the selection has to stay, because the handler reads card and
        // content from it.
        self->hideToolbar();
        tk::detach(self->_handdleCardSelectedToolTap(guard, viewer, command), QStringLiteral("a card bar action"));
      },
      std::move(onBarrierTap));
}

// Runs one command on the card and content that were selected at the tap. Both are held by shared
// pointers, so a selection that changes during a wait does not redirect the action. Coloring,
// styling, copying and adding to the mind map leave the selection alone, while starting continuous
// extraction and deleting clear it.
QCoro::Task<void> ToolAutoExtractToolbar::_handdleCardSelectedToolTap(QPointer<QWidget> context,
                                                                     std::shared_ptr<PdfViewerController> viewer,
                                                                     ToolbarCommand command) {
  auto self = shared_from_this();
  // The selection as it was at the tap, whatever happens while this waits.
  const auto card = _cards ? _cards->selectedCard() : nullptr;
  const auto content = _cards ? _cards->selectedContent() : nullptr;
  if (!card || !content || !_commands) co_return;
  if (command.color) {
    co_await _commands->commadUpdateCardColorAsync(card->card.id, *command.color);
  } else if (command.name == QStringLiteral("连续摘录")) {
    // The captured card is handed over before the selection is cleared, so continuous extraction
    // gets its target from here and not from the selection.
    if (_continuous) _continuous->start(card);
    _cards->clearSelected();
    if (viewer->isReady()) viewer->pdfDrawRefresh();
  } else if (command.name == QStringLiteral("样式")) {
    // The panel receives this toolbar by reference; self above keeps it alive until the panel is
    // done.
    if (context) co_await ExtractStylePanel::showAsync(*context, *this);
  } else if (command.name == QStringLiteral("脑图")) {
    co_await _mindNodeAdder->addAsync(context, card);
  } else if (command.name == QStringLiteral("复制")) {
    co_await _copyCardContentAsync(viewer, content);
  } else if (command.name == QStringLiteral("删除")) {
    co_await _commands->commandDeleteTextExtractAsync(content, card);
    // The tap already hid the bar, but another one may have opened while the delete was waiting,
    // and it would belong to a card that is gone.
    hideToolbar();
    _cards->clearSelected();
    if (viewer->isReady()) viewer->invalidate();
  }
}

// Text extracts are copied as text and rectangle extracts as a picture; other types leave the
// clipboard alone. For a rectangle the stored picture is preferred, and a fresh render of the page
// stands in when it cannot be used.
QCoro::Task<void> ToolAutoExtractToolbar::_copyCardContentAsync(std::shared_ptr<PdfViewerController> viewer,
                                                               std::shared_ptr<DocCardContentEx> content) {
  auto self = shared_from_this();
  // A copy of the content, so type, text and picture name stay consistent across the waits.
  const DocCardContent copied = content->content;
  if (copied.type == EPickType::textExtract) {
    co_await _copyTextAsync(copied.pickText);
    co_return;
  }
  if (copied.type != EPickType::rectangleExtract) co_return;
  // Only a picture inside the study set's folder, and only bytes that are one.
  std::optional<QByteArray> bytes;
  if (const auto path = co_await RectExtractPicture::resolvePathAsync(copied); path && QFile::exists(*path))
    bytes = RectExtractPicture::read(*path);
  // Bytes that do not decode as an image are dropped here, which sends them down the same path as
  // a missing file.
  if (bytes && bounded_image_decode::decode(*bytes).isNull()) bytes.reset();
  // Reached with no path, no file, an undecodable file or an empty one. The render reads the
  // pieces from the shared content, not from the copy above.
  if (!bytes || bytes->isEmpty()) bytes = co_await _renderJpgAsync(viewer, content);
  if (bytes && !bytes->isEmpty()) co_await _copyImageAsync(*bytes);
}

// ---- hyperlinks ----

void ToolAutoExtractToolbar::showSeletedHyperLinkToolbar(std::shared_ptr<HyperLink> link, QWidget* context,
                                                         QRectF linkGlobalRect, PdfViewerController& controller) {
  hideToolbar();
  // The link is tested before its path is read; a null link gives a null viewer and ends at the
  // next check.
  const auto viewer = link ? _shared(link->filePathName, controller) : nullptr;
  if (!context || !viewer) return;
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  // The bar has a single command, so the callback ignores which one was tapped. It is placed by
  // the link's own rectangle instead of a tapped point.
  _showBar(
      *context, {{QStringLiteral("删除超链接"), std::nullopt}}, {}, barHeight,
      [&](const QRectF& screen, QSizeF size) {
        return ToolBarHelper::calculateToolBarPos(screen, linkGlobalRect, size, ToolBarHelper::arrowHeight, false);
      },
      [weak, link, viewer](const ToolbarCommand&) {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        // The callback and the task share ownership of the link, so it stays valid until the
        // delete is done.
        tk::detach(self->_deleteHyperLinkAsync(link, viewer), QStringLiteral("deleting a hyperlink"));
      },
      [weak, viewer] {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        viewer->invalidate();
      });
}

QCoro::Task<void> ToolAutoExtractToolbar::_deleteHyperLinkAsync(std::shared_ptr<HyperLink> link,
                                                               std::shared_ptr<PdfViewerController> viewer) {
  auto self = shared_from_this();
  if (!_commands) co_return;
  co_await _commands->commandDeleteHyperLinkAsync(*link);
  hideToolbar();
  // The viewer may have stopped being ready during the delete, so it is asked only now.
  if (viewer->isReady()) viewer->pdfDrawRefresh();
}

// ---- text boxes and pictures ----

std::vector<ToolbarCommand> ToolAutoExtractToolbar::drawObjectBarCommands(const TextOrPictureInfo& object) const {
  // Copy and delete are offered for every object, locking only for pictures and only while a tool
  // is set.
  std::vector<ToolbarCommand> commands{{QStringLiteral("复制"), std::nullopt}, {QStringLiteral("删除"), std::nullopt}};
  if (_tool && object.type == EDrawType::picture) commands.push_back({QStringLiteral("锁定"), std::nullopt});
  return commands;
}

// The object selected now only decides which commands the bar offers. It is not captured: the
// handler asks the tool for its selection again when a command is tapped.
void ToolAutoExtractToolbar::showSelectedDrawObjectToolbar(QWidget* context, QPointF globalPoint,
                                                           const QString& filePathName,
                                                           PdfViewerController& controller) {
  hideToolbar();
  const auto viewer = _shared(filePathName, controller);
  const auto object = _tool ? _tool->selectedDrawObject() : nullptr;
  if (!context || !viewer || !object) return;
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  _showBar(
      *context, drawObjectBarCommands(object->textOrPictureInfo), {}, objectBarHeight,
      [&](const QRectF& screen, QSizeF size) {
        return ToolBarHelper::calculateToolBarPos(screen, tapTarget(globalPoint), size);
      },
      [weak, filePathName, viewer](const ToolbarCommand& command) {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        tk::detach(self->_handdleDrawObjectedSelectedToolTap(filePathName, viewer, command),
                   QStringLiteral("an object bar action"));
      },
      [weak, viewer] {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        // A tap outside deselects the object first and then repaints, so its selection marks do
        // not linger.
        if (self->_tool) self->_tool->_clearSelectedDrawObject(viewer.get());
        viewer->invalidate();
      });
}

QCoro::Task<void> ToolAutoExtractToolbar::_handdleDrawObjectedSelectedToolTap(
    QString filePathName, std::shared_ptr<PdfViewerController> viewer, ToolbarCommand command) {
  auto self = shared_from_this();
  // The object as it was at the tap, whatever happens while this waits.
  const auto object = _tool ? _tool->selectedDrawObject() : nullptr;
  if (!object || !_commands) co_return;
  // The record is copied by value, so its id and path still name the tapped object if the
  // selection changes during a wait.
  const TextOrPictureInfo record = object->textOrPictureInfo;
  // Used after waits, when the tool may be gone or the viewer no longer ready, hence both checks
  // inside.
  const auto clearSelection = [&] {
    if (_tool) _tool->_clearSelectedDrawObject(viewer.get());
    if (viewer->isReady()) viewer->pdfDrawRefresh();
  };
  if (command.name == QStringLiteral("锁定")) {
    // The selection goes only when the command reports success, so an object that could not be
    // locked stays selected.
    if (co_await _commands->commandUpdateDrawObjectLockedAsync(record.id, record.filePathName, true)) clearSelection();
  } else if (command.name == QStringLiteral("复制")) {
    if (_tool) co_await _tool->objectTransform().copySelectedAsync(record);
  } else if (command.name == QStringLiteral("删除")) {
    // Unlike locking, deleting does not look at a result: bar and selection are cleared once the
    // command returns.
    co_await _commands->commandDeletePictureOrTextAsync(filePathName, record.id);
    hideToolbar();
    clearSelection();
  }
}

// ---- paste ----

void ToolAutoExtractToolbar::showPasteToolbar(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                              PdfViewerController& controller) {
  hideToolbar();
  const auto viewer = _shared(filePathName, controller);
  if (!context || !viewer) return;
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  const QPointer<QWidget> guard(context);
  _showBar(
      *context, {{QStringLiteral("粘贴"), std::nullopt}}, {}, barHeight,
      [&](const QRectF& screen, QSizeF size) {
        return ToolBarHelper::calculateToolBarPos(screen, tapTarget(globalPoint), size);
      },
      [weak, guard, globalPoint, filePathName, viewer](const ToolbarCommand&) {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        // The point travels on in global coordinates; turning it into a place on a page is left to
        // the paste helper.
        tk::detach(self->_pasteAsync(guard, globalPoint, filePathName, viewer), QStringLiteral("pasting"));
      },
      [weak] {
        // Pasting has no selection of its own, so a tap outside only closes the bar.
        if (const auto self = weak.lock()) self->hideToolbar();
      });
}

QCoro::Task<void> ToolAutoExtractToolbar::_pasteAsync(QPointer<QWidget> context, QPointF globalPoint,
                                                     QString filePathName,
                                                     std::shared_ptr<PdfViewerController> viewer) {
  auto self = shared_from_this();
  // The widget or the document may have gone between showing the bar and the tap; then nothing is
  // pasted.
  if (!context || !viewer->isReady()) co_return;
  // Readiness is asked again after the wait, and a paste that reports false causes no redraw.
  if (co_await _pasteHelper->pasteAtGlobalPositionAsync(globalPoint, filePathName, *viewer) && viewer->isReady())
    viewer->pdfDrawRefresh();
}
