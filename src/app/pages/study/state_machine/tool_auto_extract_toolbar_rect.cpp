// The rectangle bar over a fresh rectangle and its actions.
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_layer_controller.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/extract_picture_clipboard.h"
#include "pages/study/state_machine/rect_extract_image_helper.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "toolkit/async/detach.h"
#include "base/stack_trace.h"

#include <QDebug>
#include <QUuid>

// Offers the actions for a freshly drawn rectangle and carries out the chosen one. While
// continuous extraction is active no bar appears and the pending card's first content goes
// straight into an append; otherwise a tap on the bar starts a detached coroutine. The rectangle
// state stays with the tool and is reached through a raw ToolData pointer, so callbacks and
// coroutines ask holdsToolData before they dereference it. A finished action returns that state to
// none, drops the pending card, hides the bar and redraws.
void ToolAutoExtractToolbar::showRectExtractingToolbar(QWidget* context, const StudySet& studySet, ToolData& data,
                                                       const QString& filePathName, PdfViewerController& controller,
                                                       QPointF endGlobalPos, double endHeight,
                                                       QPointF startGlobalPos, double startHeight) {
  const Anchors anchors{startGlobalPos, startHeight, endGlobalPos, endHeight};
  if (_continuous && _continuous->isActive()) {
    _appendContinuousRect(context, studySet, filePathName, controller, data, anchors);
    return;
  }
  const auto viewer = _shared(filePathName, controller);
  if (!context || !viewer) return;
  std::weak_ptr<ToolAutoExtractToolbar> weak = weak_from_this();
  const QPointer<QWidget> guard(context);
  ToolData* tapped = &data;
  _showBar(
      *context, rectBarCommands(), {}, barHeight,
      [&](const QRectF& screen, QSizeF size) {
        return ToolBarHelper::calculateTextExtractToolBarPos(screen, endGlobalPos, startGlobalPos, size, endHeight);
      },
      [weak, guard, studySet, filePathName, viewer, tapped, anchors](const ToolbarCommand& command) {
        if (const auto self = weak.lock())
          tk::detach(self->_handdleRectExtractingToolTapAsync(guard, studySet, filePathName, viewer, tapped, command,
                                                              anchors),
                     QStringLiteral("a rectangle bar action"));
      },
      [weak, viewer, tapped] {
        const auto self = weak.lock();
        if (!self) return;
        self->hideToolbar();
        // The bar is hidden in any case, but the rectangle state is reset only while the tool
        // still holds this ToolData; after a viewer was replaced the pointer may lead nowhere.
        if (self->_tool && self->_tool->holdsToolData(tapped)) self->_resetRectState(*tapped, *viewer);
      });
}

// The redraw is requested last, once state, text selection and pending card are gone, and only
// from a viewer that is ready.
void ToolAutoExtractToolbar::_resetRectState(ToolData& data, PdfViewerController& controller) const {
  if (_tool) _tool->setCurrentState(data, AutoExtractState::none, &controller);
  _clearTextSelection(controller);
  data.pendingCard.reset();
  if (controller.isReady()) controller.pdfDrawRefresh();
}

void ToolAutoExtractToolbar::_appendContinuousRect(QWidget* context, StudySet studySet, QString filePathName,
                                                   PdfViewerController& controller, ToolData& data, Anchors anchors) {
  // A missing or empty pending card ends the append before anything is changed.
  if (!data.pendingCard || data.pendingCard->contents.empty()) return;
  const auto viewer = _shared(filePathName, controller);
  // The content is copied before the reset, because pendingCard may hold the last reference to it.
  // The reset also happens when no shared viewer was found, so the rectangle does not stay
  // pending.
  DocCardContent copy = data.pendingCard->contents.front()->content;
  data.pendingCard.reset();
  if (!viewer) return;
  // Every append gets a picture name of its own: a 36 character UUID followed by .jpg.
  copy.extractPicture = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
  auto content = std::make_shared<DocCardContentEx>(std::move(copy));
  // The render starts now, with the pieces as they are; the command waits
  // for it in its queue, so appends keep their order.
  auto render = std::make_shared<QCoro::Task<std::optional<QByteArray>>>(_renderJpgAsync(viewer, content));
  // A QCoro task can be moved but not copied, so the shared pointer is what keeps this callable
  // copyable.
  const PicturePreparer picture = [render]() -> QCoro::Task<std::optional<QByteArray>> {
    try {
      // Awaiting moves the task out, so the preparer can deliver its picture only once.
      co_return co_await std::move(*render);
    } catch (const std::exception& error) {
      // A failed render is logged and becomes nullopt, so a std::exception does not travel on into
      // the code that awaits the picture.
      qDebug().noquote() << QStringLiteral("PDF 连续摘录截图失败: ") + QString::fromUtf8(error.what()) +
                                QLatin1Char('\n') + StackTrace::current();
      co_return std::nullopt;
    }
  };
  // Nothing passed on here refers to the ToolData, so the append can outlast the viewport's state.
  tk::detach(_appendContinuousAsync(context, content, viewer,
                                    _selectedCardBarAfterExtract(context, studySet, filePathName, viewer, anchors),
                                    picture),
             QStringLiteral("appending a rectangle extract"));
}

QCoro::Task<std::optional<QByteArray>> ToolAutoExtractToolbar::_renderJpgAsync(
    std::shared_ptr<PdfViewerController> viewer, std::shared_ptr<DocCardContentEx> content) const {
  // The pieces are copied before the first wait, since the content is shared and could change
  // while the render runs.
  const std::vector<RectExtractData> pieces = content->content.rectExtractData;
  if (_tool) co_return co_await _tool->renderRectExtractJpg(*viewer, pieces);
  co_return co_await RectExtractImageHelper::renderRectExtractJpgBytes(*viewer, pieces);
}

QCoro::Task<void> ToolAutoExtractToolbar::_handdleRectExtractingToolTapAsync(
    QPointer<QWidget> context, StudySet studySet, QString filePathName, std::shared_ptr<PdfViewerController> viewer,
    ToolData* data, ToolbarCommand command, Anchors anchors) {
  // Keeps the toolbar alive across the waits below; the detached task holds no other reference to
  // it.
  auto self = shared_from_this();
  // The viewport's data goes when its viewer is replaced meanwhile.
  const auto live = [this, data] { return _tool && _tool->holdsToolData(data) ? data : nullptr; };
  if (!live()) co_return;
  // The handler shares ownership of the card, so it survives even if pendingCard is reset during a
  // wait.
  const std::shared_ptr<DocCardWithDetail> card = data->pendingCard;
  if (command.color) {
    if (card && !card->contents.empty()) {
      // Card and first content both take the color before the add, so the two agree when they are
      // handed over.
      card->card.color = *command.color;
      card->contents.front()->content.color = *command.color;
      // Only a successful add brings up the card bar. It is left to a later frame because the
      // cleanup below still hides the bar.
      if (co_await _addRectExtractAndFocusAsync(card, viewer))
        _frames.afterNextFrame(context, _selectedCardBarAfterExtract(context, studySet, filePathName, viewer, anchors));
    }
  } else if (command.name == QStringLiteral("复制")) {
    if (card && !card->contents.empty()) {
      const auto bytes = co_await _renderJpgAsync(viewer, card->contents.front());
      // A render without bytes leaves the clipboard as it was.
      if (bytes && !bytes->isEmpty()) co_await _copyImageAsync(*bytes);
    }
  } else if (command.name == QStringLiteral("胶带")) {
    if (const auto rect = live() ? _rectTapeRect(*viewer, *data) : std::nullopt) co_await _addTapesAsync(filePathName, {*rect});
  } else if (command.name == QStringLiteral("大纲")) {
    co_await _addOutlineAsync(context, QString(), viewer);
  } else if (command.name == QStringLiteral("书签")) {
    co_await _addBookmarkAsync(context, viewer);
  }
  // The waits above may have outlived the data, so it is looked up again. A non-null result also
  // implies that _tool is set.
  if (ToolData* still = live()) {
    _tool->setCurrentState(*still, AutoExtractState::none, viewer.get());
    still->pendingCard.reset();
  }
  // Hiding, clearing and redrawing concern the bar and the viewer, so they happen even when the
  // tool data is gone.
  hideToolbar();
  _clearTextSelection(*viewer);
  if (viewer->isReady()) viewer->pdfDrawRefresh();
}

QCoro::Task<void> ToolAutoExtractToolbar::_copyImageAsync(QByteArray bytes) {
  co_await extract_picture_clipboard::copyAsync(std::move(bytes));
}

// Gives the rectangle in its page's default coordinates, or nullopt when the viewer is not ready,
// a corner cannot be converted or the drag ended on another page.
std::optional<ToolAutoExtractToolbar::PageRect> ToolAutoExtractToolbar::_rectTapeRect(
    const PdfViewerController& viewer, const ToolData& data) const {
  if (!viewer.isReady()) return std::nullopt;
  const auto startPage = viewer.currentToDefault(viewer.documentToCurrent(data.rectStart, data.downPageNumber), data.downPageNumber);
  if (!startPage) return std::nullopt;
  std::optional<int> endPageNumber;
  for (const auto& [pageNumber, box] : viewer.selectableRenderBoxes()) {
    if (!box) continue;
    const QRectF page = box->pageLayout();
    // Only the height decides the page, both edges included. With a page from 1000 to 1800, an end
    // at 1750 matches, while 1810 in the gap below matches nothing and gives no tape.
    if (page.top() <= data.rectEnd.y() && data.rectEnd.y() <= page.bottom()) {
      endPageNumber = box->pageNumber();
      break;
    }
  }
  if (!endPageNumber || *endPageNumber != data.downPageNumber) return std::nullopt;
  const auto endPage = viewer.currentToDefault(viewer.documentToCurrent(data.rectEnd, *endPageNumber), *endPageNumber);
  if (!endPage) return std::nullopt;
  // The drag may run in any direction. From (300, 500) to (100, 200) the raw size is -200 by -300;
  // normalized it starts at (100, 200) and measures 200 by 300.
  return PageRect{data.downPageNumber, QRectF(*startPage, *endPage).normalized()};
}
