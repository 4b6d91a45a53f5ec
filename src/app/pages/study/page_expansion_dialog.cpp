/*
 * Keeps the two expansions as whole points and hands them to a preview that is built only after
 * the frame has loaded the page. Drags come back through a callback, and an accepted dialog
 * answers the values.
 */
#include "pages/study/page_expansion_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/page_expansion_dialog_geometry.h"
#include "pages/study/page_expansion_dialog_preview.h"

PageExpansionDialog::PageExpansionDialog(QWidget* parent, std::shared_ptr<PdfViewerController> viewer,
                                         qint64 initialLeft, qint64 initialRight, Loader loader)
    : PageExpansionDialogFrame(parent, QStringLiteral("扩图预览"), std::move(viewer), std::move(loader),
                               FailureLook::box, false),
      _left(page_expansion_geometry::clampedExpansion(initialLeft)),
      _right(page_expansion_geometry::clampedExpansion(initialRight)) {
  setObjectName(QStringLiteral("page_expansion_dialog"));
}

QWidget* PageExpansionDialog::buildContent(const PageExpansionPreviewPage& page) {
  // The preview reports each drag here, so answer() never has to ask the widget.
  _preview = new PageExpansionDialogPreview(this, page, _left, _right, [this](int left, int right) {
    _left = left;
    _right = right;
  });
  return _preview;
}

void PageExpansionDialog::setExpansions(int left, int right) {
  _left = page_expansion_geometry::clampedExpansion(left);
  _right = page_expansion_geometry::clampedExpansion(right);
  // Before the page is loaded there is no preview; buildContent passes the kept values on later.
  if (_preview) _preview->setExpansions(_left, _right);
}

std::optional<PageExpansionDialog::Result> PageExpansionDialog::answer() const {
  // result() is Accepted only after accept(), so a cancelled or still open dialog answers nothing.
  if (result() != QDialog::Accepted) return std::nullopt;
  return Result{.kuotuLeft = _left, .kuotuRight = _right};
}

QCoro::Task<std::optional<PageExpansionDialog::Result>> PageExpansionDialog::askAsync(PageExpansionDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &PageExpansionDialog::answer);
}
