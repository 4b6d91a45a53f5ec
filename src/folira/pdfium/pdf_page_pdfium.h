#pragma once

#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_geometries.h"
#include "folira/pdfium/pdf_page_geometry.h"

#include <memory>

class PdfDocumentPdfium;
namespace pdfium {
struct Api;
struct Page;
}  // namespace pdfium

// A page of a PdfDocumentPdfium, with the size, rotation and visible area
// its document's PdfPageGeometries read. A page made without a document
// stands for a page measured elsewhere: it answers the geometry it was
// given, and its reading operations answer empty results.
class PdfPagePdfium final : public PdfPage {
 public:
  // Above this many bytes a render answers none instead of allocating.
  static constexpr qint64 kMaxRenderBytes = qint64(256) << 20;

  PdfPagePdfium(std::weak_ptr<PdfDocumentPdfium> document, int pageNumber, const PdfPageGeometry& geometry);
  PdfPagePdfium(std::weak_ptr<PdfDocumentPdfium> document, int pageNumber,
                std::shared_ptr<PdfPageGeometries> geometries);

  // The stable key of the document's page `pageNumber`.
  static QString stablePageKeyOf(int pageNumber);

  double width() const override { return _geometries ? _geometries->width(_pageNumber) : _given.width; }
  double height() const override { return _geometries ? _geometries->height(_pageNumber) : _given.height; }
  PdfPageRotation rotation() const override;
  QString stablePageKey() const override;
  std::shared_ptr<PdfDocument> document() const override;
  int pageNumber() const override { return _pageNumber; }
  double visibleLeft() const override { return _geometry().visibleLeft; }
  double visibleBottom() const override { return _geometry().visibleBottom; }

  // Raises std::invalid_argument for a token this engine did not create.
  QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest request) override;
  // Raises the job's error when PDFium cannot load the page.
  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() override;
  // The check runs in the worker job, so a page without wanted boxes costs
  // no box reads and crosses back as its text alone.
  QCoro::Task<std::shared_ptr<PdfPageText>> loadTextIf(TextBoxesWanted wanted) override;
  QCoro::Task<std::vector<PdfLink>> loadLinks() override;
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() override;

 private:
  // The document while it is alive and not disposed.
  std::shared_ptr<PdfDocumentPdfium> openDocument() const;
  PdfPageGeometry _geometry() const;

  std::weak_ptr<PdfDocumentPdfium> _document;
  int _pageNumber;
  // One of the two.
  PdfPageGeometry _given;
  std::shared_ptr<PdfPageGeometries> _geometries;
};
