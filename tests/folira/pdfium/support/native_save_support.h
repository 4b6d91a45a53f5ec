#pragma once

// Saving with native objects and reading the result back: through PDFium on
// its worker, and through poppler's pdftoppm as an independent renderer.
#include "folira/pdfium/pdf_native_page.h"
#include "folira/pdfium/pdfium_api.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace native_save {

// Opens `source`, saves it to `output` as `pages` say and disposes of it.
void save(const QString& source, const QString& output, std::vector<PdfNativePage> pages);

// Runs `read` on the PDFium worker with the document at `path` open.
template <typename Read>
auto inspect(const QString& path, Read read) {
  PdfiumLibrary::init();
  auto future = PdfiumWorker::instance().compute([path, read] {
    const pdfium::Api& api = PdfiumLibrary::api();
    pdfium::Document* document = api.FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
    if (!document) throw std::runtime_error("cannot reopen " + path.toStdString());
    struct Closer {
      const pdfium::Api& api;
      pdfium::Document* document;
      ~Closer() { api.FPDF_CloseDocument(document); }
    } closer{api, document};
    return read(api, document);
  });
  return future.result();
}

// The file of a font family with TrueType outlines, as fontconfig finds it,
// else the first of a few usual Debian locations.
QByteArray trueTypeFont(const QString& family, const QStringList& fallbacks);
QByteArray latinFont();
QByteArray cjkFont();

// A page rendered by pdftoppm at `dpi`; also kept as `pngPath` when given.
QImage renderWithPoppler(const QString& pdfPath, int pageNumber, int dpi,
                         const QString& pngPath = {});

// A page object's type and matrix as PDFium reads them back.
struct ObjectInfo {
  int type = 0;
  pdfium::Matrix matrix{};
  unsigned int fillAlpha = 0;
};
std::vector<ObjectInfo> objectsOfPage(const QString& path, int pageIndex);
// The text of a page through FPDFText.
QString textOfPage(const QString& path, int pageIndex);

}  // namespace native_save
