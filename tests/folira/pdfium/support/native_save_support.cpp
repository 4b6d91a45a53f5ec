/*
 * Writes a PDF with native objects and gives tests two ways to look at the result. The object and
 * text readers go through `inspect`, which closes the document once their lambda returns, so they
 * copy what they need into plain values first. The poppler path runs a separate process on the
 * saved file instead. The font functions return whole font files as bytes and throw when none can
 * be read.
 */
#include "folira/pdfium/support/native_save_support.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "support/run_task.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace native_save {

void save(const QString& source, const QString& output, std::vector<PdfNativePage> pages) {
  const auto document = std::dynamic_pointer_cast<PdfDocumentPdfium>(
      tk::test::run(PdfDocument::openFile(source)));
  if (!document) throw std::runtime_error("not a PDFium document");
  // The failure is held back so that the document is disposed of whether or not the save
  // succeeded; it is rethrown afterwards with its original type.
  std::exception_ptr failure;
  try {
    tk::test::run(document->saveWithNativeObjects(output, std::move(pages)));
  } catch (...) {
    failure = std::current_exception();
  }
  tk::test::run(document->dispose());
  if (failure) std::rethrow_exception(failure);
}

QByteArray trueTypeFont(const QString& family, const QStringList& fallbacks) {
  QProcess match;
  match.start("fc-match", {"-f", "%{file}", family + ":fontformat=TrueType"});
  match.waitForFinished();
  // If fc-match cannot run, its output is empty; that candidate then fails the suffix check below
  // and the fallbacks are tried in their order.
  QStringList candidates{QString::fromLocal8Bit(match.readAllStandardOutput())};
  candidates += fallbacks;
  for (const QString& candidate : candidates) {
    QFile file(candidate);
    if (candidate.endsWith(".ttf") && file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  throw std::runtime_error("no TrueType font for " + family.toStdString());
}

QByteArray latinFont() {
  return trueTypeFont("DejaVu Sans", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
}

// The bundled text fonts that set-up lays out; a fresh machine has no CJK
// TrueType font installed that fc-match would find.
QByteArray cjkFont() {
  QFile file(QStringLiteral(VORAZO_TEST_FONTS_DIR "/LXGWWenKai-Regular.ttf"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no LXGW WenKai in " VORAZO_TEST_FONTS_DIR);
  return file.readAll();
}

QImage renderWithPoppler(const QString& pdfPath, int pageNumber, int dpi, const QString& pngPath) {
  QTemporaryDir dir;
  const QString prefix = dir.path() + "/page";
  const QString page = QString::number(pageNumber);
  // With -singlefile pdftoppm adds no page number to the name, so the result is exactly prefix +
  // ".png". If the run fails, no such file exists and the image returned is null.
  QProcess::execute("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", page, "-l", page,
                                 "-singlefile", pdfPath, prefix});
  QImage image(prefix + ".png");
  if (!pngPath.isEmpty()) image.save(pngPath);
  return image;
}

std::vector<ObjectInfo> objectsOfPage(const QString& path, int pageIndex) {
  return inspect(path, [pageIndex](const pdfium::Api& api, pdfium::Document* document) {
    std::vector<ObjectInfo> objects;
    pdfium::Page* page = api.FPDF_LoadPage(document, pageIndex);
    // A page that does not load gives an empty list, the same answer as a page without objects.
    if (!page) return objects;
    for (int i = 0; i < api.FPDFPage_CountObjects(page); ++i) {
      pdfium::PageObject* object = api.FPDFPage_GetObject(page, i);
      ObjectInfo info{.type = api.FPDFPageObj_GetType(object)};
      api.FPDFPageObj_GetMatrix(object, &info.matrix);
      unsigned int red = 0, green = 0, blue = 0;
      api.FPDFPageObj_GetFillColor(object, &red, &green, &blue, &info.fillAlpha);
      objects.push_back(info);
    }
    // Page objects belong to the page, so their values are copied into `objects` before it closes,
    // and the page closes before `inspect` closes the document.
    api.FPDF_ClosePage(page);
    return objects;
  });
}

QString textOfPage(const QString& path, int pageIndex) {
  return inspect(path, [pageIndex](const pdfium::Api& api, pdfium::Document* document) {
    pdfium::Page* page = api.FPDF_LoadPage(document, pageIndex);
    if (!page) return QString();
    pdfium::TextPage* text = api.FPDFText_LoadPage(page);
    const int count = api.FPDFText_CountChars(text);
    // FPDFText_GetText also writes a terminating zero: 3 characters need 4 units. The string below
    // is built from `count` units, which leaves the zero out.
    std::vector<unsigned short> buffer(size_t(count) + 1);
    api.FPDFText_GetText(text, 0, count, buffer.data());
    api.FPDFText_ClosePage(text);
    api.FPDF_ClosePage(page);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), count);
  });
}

}  // namespace native_save
