// Taps on pages: page objects, hyperlinks, tapes, card extracts, and the
// paste offer on an empty place.
#include "controllers/document_layer_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "pages/study/state_machine/pdf_tape_hit.h"
#include "pages/study/state_machine/shared_viewer_of.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_hyper_link_preview.h"
#include "toolkit/async/detach.h"
#include "utils/drawing_input_policy.h"

namespace {

// Turns a finished press on a page into one action. The tap is offered in turn to a draw object, a
// hyperlink, a tape and a card extract, and the first that takes it ends the handling. What is
// left counts as a tap on an empty place, which clears the selections and may lead to a paste
// offer. The two coroutines finish work that can outlast the tap, so they hold the tool and the
// viewer through shared pointers.
qint64 millisecondsOf(std::chrono::microseconds time) { return time.count() / 1000; }

}  // namespace

// Compares the release with the press stored in the data; without a stored press there is no tap.
// Times are cut to whole milliseconds, so 1999 microseconds count as 1.
bool ToolAutoExtract::_checkIsClick(const DrawingPointerEvent& up, const ToolData& data) const {
  if (!data.pointerDownPosition) return false;
  return DrawingInputPolicy::isTapGesture(*data.pointerDownPosition, millisecondsOf(data.pointerDownTime), up.kind,
                                          millisecondsOf(up.timestamp), up.globalPosition);
}

void ToolAutoExtract::_handleClick(QWidget* context, const StudySet& studySet, const QString& filePathName,
                                   QPointF global, PdfViewerController& controller, ToolData& data) {
  _toolBarControl->hideToolbar();
  _clearTextSelection(controller);
  // The coroutines started below need shared ownership of the viewer. When none is found, a tape
  // tap is still consumed but toggles nothing, and no paste is offered.
  const auto viewer = sharedViewerOf(_documents.get(), filePathName, controller);
  if (_isClickDrawObject(studySet, filePathName, global, controller, data)) {
    if (_cards) _cards->clearSelected();
    _toolBarControl->showSelectedDrawObjectToolbar(context, global, filePathName, controller);
    return;
  }
  if (_hyperLinkPreview->handleTapIfHyperLink(context, filePathName, global, controller)) return;
  if (const auto tape = _isClickTape(controller, global, filePathName)) {
    if (viewer) tk::detach(_toggleTapeAsync(*tape, viewer), QStringLiteral("covering or revealing a tape"));
    return;
  }
  if (_cards) {
    if (const auto hit = _cards->hitTestCardContent(filePathName, global, controller)) {
      _cards->setSelection(hit->card, hit->content);
      // Card and object selections exclude each other: this branch drops the object, the object
      // branch above drops the cards.
      _clearSelectedDrawObject(&controller);
      _toolBarControl->showSelectedCardToolbar(context, global, studySet, filePathName, controller, {});
      _repaint(controller);
      return;
    }
    _cards->clearSelected();
  }
  _clearSelectedDrawObject(&controller);
  // A tap that closes a bar does only that; the next one may offer pasting.
  const bool barWasShown = data.toolbarShownOnDown || _toolBarControl->isShowing();
  _toolBarControl->hideToolbar();
  controller.invalidate();
  if (!barWasShown && viewer)
    tk::detach(_offerPasteAsync(context, global, filePathName, viewer), QStringLiteral("offering to paste"));
}

std::optional<Tape> ToolAutoExtract::_isClickTape(const PdfViewerController& controller, QPointF global,
                                                  const QString& filePathName) const {
  if (!_tapes || !controller.isReady()) return std::nullopt;
  const auto page = pdf_page_geometry::pageUnderGlobal(controller, global);
  if (!page) return std::nullopt;
  return pdf_tape_hit::tapeAt(*_tapes, _layers.get(), filePathName, page->pageNumber, page->point);
}

// Not an undoable edit: the cover state is stored directly.
QCoro::Task<void> ToolAutoExtract::_toggleTapeAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer) {
  const auto self = shared_from_this();
  // The tape is the copy taken at the tap, so the stored state becomes the opposite of what it was
  // then.
  co_await _tapes->setTageVisualAsync({tape.filePathName, tape.id}, !tape.isVisual);
  if (viewer->isReady()) _repaint(*viewer);
}

QCoro::Task<void> ToolAutoExtract::_offerPasteAsync(QPointer<QWidget> context, QPointF global, QString filePathName,
                                                    std::shared_ptr<PdfViewerController> viewer) {
  const auto self = shared_from_this();
  if (!co_await _toolBarControl->pasteHelper().hasPasteContentAsync()) co_return;
  // Tested after the await, because the widget may have been destroyed meanwhile, which empties
  // the QPointer, and the viewer may have stopped being ready.
  if (!context || !viewer->isReady()) co_return;
  _toolBarControl->showPasteToolbar(context, global, filePathName, *viewer);
}
