#pragma once

#include "database/models/study_document.h"
#include "pages/study/page_edit_host.h"
#include "pages/study/page_expansion_dialog.h"
#include "pages/study/vertical_margin_dialog.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PdfViewerController;

// Opens the page expansion and vertical margin dialogs over the active
// document and stores what they answer as one undoable command each.
class PageExpansionDialogFlow {
 public:
  template <typename Result>
  using Ask = std::function<QCoro::Task<std::optional<Result>>(QWidget* parent,
                                                               std::shared_ptr<PdfViewerController> viewer,
                                                               qint64 first, qint64 second)>;

  // The document's expansions after a vertical margin answer.
  struct VerticalMargins {
    qint64 top = 0;
    qint64 bottom = 0;
    DocumentPageMargins pageMargins;
  };

  static const QString notReady;

  // An unchanged answer stores nothing.
  static QCoro::Task<void> showKuotuDialogAsync(PageEditHost host, Ask<PageExpansionDialog::Result> ask = {});
  // Every answer is stored, also an unchanged one.
  static QCoro::Task<void> showVerticalMarginDialogAsync(PageEditHost host,
                                                         Ask<VerticalMarginDialog::Result> ask = {});
  // The current page gets its own entry, or the whole document the values
  // and no page its own.
  static VerticalMargins marginsAfter(const StudyDocument& document, const VerticalMarginDialog::Result& result);
};
