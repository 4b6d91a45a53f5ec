// The bars of canvas extraction: the one over a drawn rectangle (a tape of
// it, a card of it in a quick colour, or its picture copied) and the one of
// the selected canvas extract (continuous extraction, style, colours, copy,
// delete). They are the extraction tool's bars of the pages, placed over the
// rectangle wherever the view shows it.
#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/tape_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/command/rect_extract_picture.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/extract_picture_clipboard.h"
#include "pages/study/state_machine/extract_style_panel.h"
#include "pages/study/state_machine/toolbar_command.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/tool_bar_helper.h"
#include "toolkit/async/detach.h"
#include "utils/bounded_image_decode.h"

#include <QFile>
#include <QUuid>

#include <algorithm>

namespace {

// Builds the bars of canvas extraction and carries out their commands. A refresh waits for the
// next frame, then picks the bar for the pending rectangle or the selected extract from the state
// at that time and places it over the rectangle. A tap on the bar goes to the handler of the
// pending or the selected kind, which hides the bar first and then creates, recolours, copies or
// deletes through the view and the command manager. The palette order is shared state: a chosen
// colour moves to the front, so the next bar offers it first.
const QString colorName = QStringLiteral("颜色");
const QString styleName = QStringLiteral("样式");
constexpr int quickColorCount = 4;

// These commands carry no colour, which is how the handlers tell them from the colour buttons.
std::vector<ToolbarCommand> named(std::initializer_list<const char*> names) {
  std::vector<ToolbarCommand> commands;
  for (const char* name : names) commands.push_back({QString::fromUtf8(name), std::nullopt});
  return commands;
}

}  // namespace

CommandToolbarOverlay* InfiniteCanvasView::extractToolbar() const { return _extractToolbarOverlay.data(); }

std::vector<ToolbarCommand> InfiniteCanvasView::_buildQuickExtractColorCommands() const {
  std::vector<ToolbarCommand> commands;
  // Takes the front of the palette, at most quickColorCount entries: of six colours the first
  // four, of three all three. The commands share one name, so only their colour tells them apart.
  for (std::size_t i = 0; i < std::min<std::size_t>(quickColorCount, _extractPaletteColors.size()); ++i)
    commands.push_back({colorName, _extractPaletteColors[i]});
  return commands;
}

std::vector<ToolbarCommand> InfiniteCanvasView::_buildPendingExtractToolbarCommands() const {
  auto commands = named({"胶带"});
  for (auto& color : _buildQuickExtractColorCommands()) commands.push_back(std::move(color));
  commands.push_back({QStringLiteral("复制"), std::nullopt});
  return commands;
}

std::vector<ToolbarCommand> InfiniteCanvasView::_buildSelectedExtractToolbarCommands() const {
  // During continuous extraction the bar shrinks to the delete button.
  if (_continuousExtract && _continuousExtract->isActive()) return named({"删除"});
  auto commands = named({"连续摘录", "样式"});
  for (auto& color : _buildQuickExtractColorCommands()) commands.push_back(std::move(color));
  for (auto& command : named({"复制", "删除"})) commands.push_back(std::move(command));
  return commands;
}

void InfiniteCanvasView::_moveExtractToolbarColorToFront(QRgb color) {
  // Erasing first keeps each colour in the list once: choosing c from a, b, c gives c, a, b. A
  // colour not yet in the list is added, which makes the list one longer and moves the others back
  // by one.
  std::erase(_extractPaletteColors, color);
  _extractPaletteColors.insert(_extractPaletteColors.begin(), color);
}

// After the next frame, and only while no other press or start or stop of
// continuous extraction came in between.
void InfiniteCanvasView::_refreshExtractToolbarIfNeeded() {
  // Taken when the refresh is asked for and compared in the callback, so a refresh overtaken by a
  // newer interaction does nothing.
  const qint64 token = _continuousExtract ? _continuousExtract->interactionCounter.value() : 0;
  QPointer<InfiniteCanvasView> self(this);
  _extractFrames.afterNextFrame(this, [self, token] {
    if (!self || self->_isDisposed) return;
    if (self->_continuousExtract && !self->_continuousExtract->isInteractionCurrent(token)) return;
    // Tool and rectangles are read in the callback, not when the refresh was asked for, so the bar
    // matches the state at that time. A pending rectangle comes before a selected extract.
    if (self->_currentCanvasTool() != InfiniteCanvasToolType::autoExtract) {
      self->_hideExtractToolbar();
    } else if (self->_pendingExtractRect) {
      self->_showExtractToolbarOverlay(*self->_pendingExtractRect, self->_buildPendingExtractToolbarCommands(), true);
    } else if (const auto selected = self->_getSelectedCanvasExtractRect()) {
      self->_showExtractToolbarOverlay(*selected, self->_buildSelectedExtractToolbarCommands(), false);
    } else {
      self->_hideExtractToolbar();
    }
  });
}

void InfiniteCanvasView::_hideExtractToolbar() {
  if (_extractToolbarOverlay) _extractToolbarOverlay->dismiss();
  _extractToolbarOverlay.clear();
}

void InfiniteCanvasView::_showExtractToolbarOverlay(const QRectF& rect, std::vector<ToolbarCommand> commands,
                                                    bool pending) {
  if (_params.pointerDispatcher) _params.pointerDispatcher->hideMindMapToolbar();
  QRectF target;
  // All four corners are mapped and united, so the target is the bounding box on the screen
  // whatever the view does to the rectangle. If a corner cannot be mapped, the method returns
  // before the old bar is touched.
  for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
    const auto global = _canvasToGlobal(corner);
    if (!global) return;
    // The first corner replaces the null start value and the others widen it. united ignores null
    // rectangles, and a default QSizeF of -1 by -1 keeps a single corner from counting as one.
    target = target.isNull() ? QRectF(*global, QSizeF()) : target.united(QRectF(*global, QSizeF()));
  }
  _hideExtractToolbar();
  const std::set<QString> iconNames{styleName};
  // The width depends on the commands, so it must be estimated before they are moved into the
  // overlay.
  const QSizeF size(CommandToolbarOverlay::estimateCommandToolbarWidth(commands, iconNames, extractToolbarHeight),
                    extractToolbarHeight);
  const CommandToolbarOverlay::Icons icons{{styleName, studyDetailIcon(StudyDetailIcon::palette, Qt::white, 18)}};
  QPointer<InfiniteCanvasView> self(this);
  // Left empty during continuous extraction, so a tap outside the bar then has no handler here.
  std::function<void()> onBarrierTap;
  // While continuous extraction runs the bar stays until its own "删除".
  if (!_continuousExtract || !_continuousExtract->isActive()) {
    onBarrierTap = [self, pending] {
      if (!self) return;
      if (pending) {
        // A tap outside gives up a pending rectangle altogether, while a stored extract is only
        // deselected.
        self->_cancelExtractInteraction(true);
        return;
      }
      if (self->_cardController) self->_cardController->clearSelected();
      self->_hideExtractToolbar();
      self->_repaint();
    };
  }
  _extractToolbarOverlay = new CommandToolbarOverlay(
      *this, std::move(commands), icons, size,
      ToolBarHelper::calculateToolBarPos(ToolBarHelper::screenOf(*this), target, size),
      [self, pending](const ToolbarCommand& command) {
        // The overlay may call back after the view is gone, so the pointer is tested first. The
        // pending flag captured here ties the bar to the handler it was built for.
        if (!self) return;
        tk::detach(pending ? self->_handlePendingExtractToolbarTapAsync(command)
                           : self->_handleSelectedExtractToolbarTapAsync(command),
                   QStringLiteral("a canvas extract bar action"));
      },
      std::move(onBarrierTap));
}

QCoro::Task<void> InfiniteCanvasView::_handlePendingExtractToolbarTapAsync(ToolbarCommand command) {
  QPointer<InfiniteCanvasView> self(this);
  // Copied before any wait, so the action keeps working on the rectangle the bar was shown for.
  const auto rect = _pendingExtractRect;
  _hideExtractToolbar();
  if (!rect) co_return;
  // Colour comes before the names, because the colour buttons all bear the same name.
  if (command.color) {
    _moveExtractToolbarColorToFront(*command.color);
    co_await _createCanvasRectExtractAsync(*rect, *command.color);
    if (!self) co_return;
    // The rectangle stays on the canvas while the card is being made and goes once that has ended.
    _pendingExtractRect.reset();
    _refreshExtractToolbarIfNeeded();
    _repaint();
  } else if (command.name == QStringLiteral("复制")) {
    // The rectangle stays, without its bar.
    const auto jpeg = co_await InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(*rect, _canvasExtractSnapshot(*rect));
    if (jpeg && !jpeg->isEmpty()) co_await extract_picture_clipboard::copyAsync(*jpeg);
  } else if (command.name == QStringLiteral("胶带")) {
    co_await _addCanvasTapeFromRectAsync(*rect);
    if (!self) co_return;
    _pendingExtractRect.reset();
    _repaint();
  }
}

QCoro::Task<void> InfiniteCanvasView::_handleSelectedExtractToolbarTapAsync(ToolbarCommand command) {
  QPointer<InfiniteCanvasView> self(this);
  _hideExtractToolbar();
  if (command.color) {
    _moveExtractToolbarColorToFront(*command.color);
    co_await _updateSelectedCanvasExtractColorAsync(*command.color);
  } else if (command.name == QStringLiteral("连续摘录")) {
    const auto selected = _resolveSelectedCanvasExtract();
    // The card is resolved before the selection is cleared, since starting a session needs it as
    // the target.
    if (selected && _continuousExtract) _continuousExtract->start(selected->card);
    if (_cardController) _cardController->clearSelected();
    _repaint();
  } else if (command.name == styleName) {
    co_await _showSelectedCanvasExtractStyleDialog();
  } else if (command.name == QStringLiteral("复制")) {
    co_await _copySelectedCanvasExtractAsync();
  } else if (command.name == QStringLiteral("删除")) {
    co_await _deleteSelectedCanvasExtractAsync();
  }
}

QCoro::Task<void> InfiniteCanvasView::_updateSelectedCanvasExtractColorAsync(QRgb color) {
  // Resolved anew at the time of the action, so without a valid selection the colour change is
  // dropped.
  const auto selected = _resolveSelectedCanvasExtract();
  if (!selected || !_commandManager) co_return;
  co_await _commandManager->commadUpdateCardColorAsync(selected->card->card.id, color);
}

QCoro::Task<void> InfiniteCanvasView::_showSelectedCanvasExtractStyleDialog() {
  QPointer<InfiniteCanvasView> self(this);
  if (!_resolveSelectedCanvasExtract()) co_return;
  // The panel gets functions instead of fixed pointers, so each call looks up the current
  // selection. They return null once the view is gone or nothing valid is selected.
  const auto card = [self]() -> std::shared_ptr<DocCardWithDetail> {
    const auto selected = self ? self->_resolveSelectedCanvasExtract() : std::nullopt;
    return selected ? selected->card : nullptr;
  };
  const auto content = [self]() -> std::shared_ptr<DocCardContentEx> {
    const auto selected = self ? self->_resolveSelectedCanvasExtract() : std::nullopt;
    return selected ? selected->content : nullptr;
  };
  co_await ExtractStylePanel::showAsync(*this, {.card = card, .content = content, .onColorChosen = [self](QRgb color) {
                                                  if (self) self->_moveExtractToolbarColorToFront(color);
                                                }});
}

// The stored picture when it is a picture inside the set's folder, else the
// rectangle drawn again.
QCoro::Task<void> InfiniteCanvasView::_copySelectedCanvasExtractAsync() {
  QPointer<InfiniteCanvasView> self(this);
  const auto selected = _resolveSelectedCanvasExtract();
  if (!selected) co_return;
  // Copied before the first wait, so the picture can be drawn again from the rectangle that was
  // selected at the tap.
  const QRectF rect = selected->rect;
  std::optional<QByteArray> jpeg;
  if (const auto path = co_await RectExtractPicture::resolvePathAsync(selected->content->content);
      path && QFile::exists(*path))
    jpeg = RectExtractPicture::read(*path);
  // Bytes that do not decode as an image are dropped, which leads to the redraw below just as a
  // missing file does.
  if (jpeg && bounded_image_decode::decode(*jpeg).isNull()) jpeg.reset();
  // Only the redraw needs the view; a stored picture that was read is copied even if the view has
  // gone meanwhile.
  if ((!jpeg || jpeg->isEmpty()) && self)
    jpeg = co_await InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(rect, _canvasExtractSnapshot(rect));
  if (jpeg && !jpeg->isEmpty()) co_await extract_picture_clipboard::copyAsync(*jpeg);
}

QCoro::Task<void> InfiniteCanvasView::_deleteSelectedCanvasExtractAsync() {
  QPointer<InfiniteCanvasView> self(this);
  const auto selected = _resolveSelectedCanvasExtract();
  _hideExtractToolbar();
  if (!selected || !_commandManager) co_return;
  const bool deleted = co_await _commandManager->commandDeleteTextExtractAsync(selected->content, selected->card);
  if (!self) co_return;
  // The selection is cleared only after a successful deletion, so a refused one leaves the extract
  // selected, though its bar is already hidden.
  if (deleted && _cardController) _cardController->clearSelected();
  _repaint();
}
