#pragma once

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_native_page.h"

#include <QFuture>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A document open in PDFium. The sizes of all pages are read when it is
// built, their rotations and visible areas then and after
// (PdfPageGeometries). Closing is ordered behind every job that
// was submitted before it, and the source memory or file access is released
// only after the close, so PDFium never reads released memory.
class PdfPageGeometries;

class PdfDocumentPdfium final : public PdfDocument,
                                public std::enable_shared_from_this<PdfDocumentPdfium> {
 public:
  // Builds the document of an open PDFium handle; `disposeCallback` runs once
  // after the handle was closed (on the worker), also when building fails.
  static QCoro::Task<std::shared_ptr<PdfDocument>> fromPdfDocument(
      uintptr_t document, std::function<void()> disposeCallback, QString sourceName);

  PdfDocumentPdfium(const PdfDocumentPdfium&) = delete;
  PdfDocumentPdfium& operator=(const PdfDocumentPdfium&) = delete;
  // A document dropped without dispose() is closed the same way.
  ~PdfDocumentPdfium() override;

  QString sourceName() const override { return _sourceName; }
  std::optional<PdfPermissions> permissions() const override { return _permissions; }
  const std::vector<std::shared_ptr<PdfPage>>& pages() const override { return _pages; }
  QCoro::Task<> dispose() override;
  QCoro::Task<std::vector<PdfOutlineNode>> loadOutline() override;

  // Writes a new PDF file at `outputPath` from this document, arranged as
  // `pages` say and with their native objects; the document itself is
  // changed in memory on the way. Raises std::logic_error "PDF 文档已经释放"
  // for a disposed document, PdfException when `outputPath` is a file the
  // save reads (this document's source or a page's source file), and
  // PdfiumJobFailure with the error's text when the save fails; a failed
  // save leaves no file at `outputPath` and any earlier file there as it was.
  QCoro::Task<> saveWithNativeObjects(QString outputPath, std::vector<PdfNativePage> pages);
  // The same save as the last use of the document, which is disposed after
  // it, whether it succeeded or failed: no page is asked anything later, so
  // the geometry of pages not read yet is not read first.
  QCoro::Task<> saveWithNativeObjectsAndDispose(QString outputPath, std::vector<PdfNativePage> pages);
  // The objects of each page, in the order of the pages.
  using PageObjects = std::vector<std::vector<PdfNativeObject>>;
  // That save and disposal with the objects of `pages` given by `objects`
  // once it completes: meanwhile the worker arranges the pages and reads
  // those at the positions `receiving`, the pages that may receive objects.
  // When `objects` fails, the save writes nothing and raises its error.
  // `objects` is awaited to its end in every outcome.
  QCoro::Task<> saveWithNativeObjectsAndDispose(QString outputPath, std::vector<PdfNativePage> pages,
                                                std::vector<std::size_t> receiving, QCoro::Task<PageObjects> objects);

  // The PDFium handles, as addresses for worker jobs.
  uintptr_t document() const { return _document; }
  uintptr_t formHandle() const { return _formHandle; }
  bool isDisposed() const { return _isDisposed; }
  // True for the first call only: the render that placed the mark writes the
  // document's first-render diagnostics.
  bool markFirstRender() { return !std::exchange(_loggedFirstRender, true); }

  // Documents built and not yet disposed, ever built, and counted documents
  // ever disposed.
  static int activeDocumentCount() { return _activeDocumentCount; }
  static int openedDocumentCount() { return _openedDocumentCount; }
  static int disposedDocumentCount() { return _disposedDocumentCount; }

 public:
  // What the build job reads of the document and its pages.
  struct Metadata;

 private:

  PdfDocumentPdfium(QString sourceName, uintptr_t document, std::function<void()> disposeCallback,
                    uintptr_t formHandle, uintptr_t formInfo,
                    std::optional<PdfPermissions> permissions);
  void buildPages(const Metadata& metadata);
  // The save on the worker, after reading what `geometries` (if any) has
  // not read yet.
  QCoro::Task<> save(QString outputPath, std::vector<PdfNativePage> pages,
                     std::shared_ptr<PdfPageGeometries> geometries);
  QCoro::Task<> saveWhileObjectsAreMade(QString outputPath, std::vector<PdfNativePage> pages,
                                        std::vector<std::size_t> receiving, QCoro::Task<PageObjects> objects);
  void count();
  // Marks the document disposed, uncounts it and queues the close job.
  QFuture<void> startClose();

  QString _sourceName;
  uintptr_t _document;
  std::function<void()> _disposeCallback;
  uintptr_t _formHandle;
  uintptr_t _formInfo;
  bool _isDisposed = false;
  bool _counted = false;
  bool _loggedFirstRender = false;
  std::optional<PdfPermissions> _permissions;
  std::vector<std::shared_ptr<PdfPage>> _pages;
  std::shared_ptr<PdfPageGeometries> _geometries;

  static int _activeDocumentCount;
  static int _openedDocumentCount;
  static int _disposedDocumentCount;
};
