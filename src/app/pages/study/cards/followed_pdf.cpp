/*
 * Finds a study document's PDF inside the open set's folder and wraps its shared load in a view
 * that is built again for each load state.
 */
#include "pages/study/cards/followed_pdf.h"

#include "controllers/pdf_layout_controller.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/pdf_document_view_builder.h"
#include "base/registered_controller.h"
#include "utils/study_set_file_path_resolver.h"

namespace followed_pdf {

// The document is taken by value, as the coroutine may outlast the caller's object while it waits
// for the directory.
QCoro::Task<std::optional<QString>> resolvePathAsync(StudyDocument document) {
  const auto layout = registeredController<PdfLayoutController>();
  if (!layout) co_return std::nullopt;
  const QString directory = co_await layout->directoryAsync();
  co_return StudySetFilePathResolver::resolveInside(document.filePathName, directory);
}

QWidget* buildView(QWidget* parent, const QString& path, Builder build) {
  return new PdfDocumentViewBuilder(
      std::make_shared<PdfDocumentRefFile>(path),
      [build = std::move(build)](QWidget* parent, const std::shared_ptr<PdfDocument>& pdf) {
        // This parent is the view builder itself, not buildView's parent, which the cast relies
        // on.
        const auto* builder = static_cast<PdfDocumentViewBuilder*>(parent);
        return build(parent, pdf, !pdf && builder->listenable() && builder->listenable()->error());
      },
      parent);
}

}  // namespace followed_pdf
