/*
 * Takes each dialog from the active document to a stored command: check document and viewer, ask,
 * then pass the answer to the CommandManager. The asking step is a parameter, and the real dialog
 * stands in when none is given. The document is read once before the question, so the comparison,
 * the merge and the file path all refer to its state at that moment.
 */
#include "pages/study/page_expansion_dialog_flow.h"

#include "controllers/document_controller.h"
#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"

#include <algorithm>

const QString PageExpansionDialogFlow::notReady = QStringLiteral("PDF 尚未加载完成，无法预览扩图");

namespace {

// Serves both dialog types, since each takes a parent, a viewer and two starting values. These are
// left and right for the expansions, top and bottom for the margins.
template <typename Dialog>
PageExpansionDialogFlow::Ask<typename Dialog::Result> dialogAsk() {
  return [](QWidget* parent, std::shared_ptr<PdfViewerController> viewer, qint64 first, qint64 second) {
    auto* dialog = new Dialog(parent, std::move(viewer), first, second);
    dialog->showOverWindow();
    return Dialog::askAsync(dialog);
  };
}

bool isReady(const std::shared_ptr<PdfViewerController>& viewer) { return viewer && viewer->isReady(); }

}  // namespace

QCoro::Task<void> PageExpansionDialogFlow::showKuotuDialogAsync(PageEditHost host,
                                                                Ask<PageExpansionDialog::Result> ask) {
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  const auto document = documents ? documents->activatedDocument() : std::nullopt;
  if (!document || !commands) co_return;
  const auto viewer = documents->getActivatePdfViewerController();
  if (!isReady(viewer)) {
    host.showNotice(notReady);
    co_return;
  }
  if (!ask) ask = dialogAsk<PageExpansionDialog>();
  const auto result = co_await ask(host.pane(), viewer, document->kuotuLeft, document->kuotuRight);
  // The comparison uses the raw stored values: a stored 20000 that the dialog clamped to 14400
  // counts as a change even if no line was moved.
  if (!result || (result->kuotuLeft == document->kuotuLeft && result->kuotuRight == document->kuotuRight)) co_return;
  co_await commands->commandSetKuotuAsync(document->filePathName, result->kuotuLeft, result->kuotuRight);
}

QCoro::Task<void> PageExpansionDialogFlow::showVerticalMarginDialogAsync(PageEditHost host,
                                                                         Ask<VerticalMarginDialog::Result> ask) {
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  if (!documents || !commands) co_return;
  const auto document = documents->activatedDocument();
  const auto viewer = documents->getActivatePdfViewerController();
  if (!document || !isReady(viewer) || viewer->pageCount() == 0) {
    host.showNotice(notReady);
    co_return;
  }
  // The page count was checked above, so the clamp has a valid range; page n is entry n - 1 of the
  // list.
  const int page = std::clamp(viewer->pageNumber().value_or(1), 1, viewer->pageCount());
  const DocumentPageMargin margin = document->marginForPage(viewer->logicalPages().at(page - 1)->stablePageKey());
  if (!host.isShown()) co_return;
  if (!ask) ask = dialogAsk<VerticalMarginDialog>();
  const auto result = co_await ask(host.pane(), viewer, margin.top, margin.bottom);
  if (!result) co_return;
  const VerticalMargins margins = marginsAfter(*document, *result);
  // Bottom is passed before top, unlike the field order in VerticalMargins.
  co_await commands->commandSetVerticalMarginsAsync(document->filePathName, margins.bottom, margins.top,
                                                    margins.pageMargins);
}

PageExpansionDialogFlow::VerticalMargins PageExpansionDialogFlow::marginsAfter(
    const StudyDocument& document, const VerticalMarginDialog::Result& result) {
  if (result.scope == VerticalMarginDialog::Scope::wholeDocument) return {result.top, result.bottom, {}};
  // For a single page the document's own values stay. With 10/10 stored and an answer of 30/0 for
  // one page, the result is still 10/10 plus an entry 30/0 under that page's key.
  VerticalMargins margins{document.kuotuTop, document.kuotuBottom, document.pageMargins};
  const DocumentPageMargin own{result.top, result.bottom};
  const auto entry = std::find_if(margins.pageMargins.begin(), margins.pageMargins.end(),
                                  [&](const auto& pair) { return pair.first == result.pageKey; });
  // An existing entry is replaced in place, so an answer never adds a second entry for the same
  // key.
  if (entry == margins.pageMargins.end()) {
    margins.pageMargins.emplace_back(result.pageKey, own);
  } else {
    entry->second = own;
  }
  return margins;
}
