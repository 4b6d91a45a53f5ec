// The text reader process: reads its share of the page texts of one PDF
// file with PDFium on its own main thread and writes them to its standard
// output, one frame per page, in page order. Exits 2 on a malformed
// request and 3 when the file does not open without a password.
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_page_text_pdfium.h"
#include "folira/pdfium/pdf_searchable_text.h"
#include "folira/pdfium/pdf_text_reader_protocol.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>

namespace {

void writePages(uintptr_t document, const PdfTextReaderProtocol::Request& request) {
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  QDataStream stream(&output);
  const PdfPage::TextBoxesWanted wanted = PdfSearchableText::pageHolding(request.query);
  const int pageCount = PdfiumLibrary::api().FPDF_GetPageCount(fromAddress<pdfium::Document>(document));
  for (const int pageNumber : request.pagesOf(pageCount)) {
    PdfTextReaderProtocol::Frame frame{.pageNumber = pageNumber, .text = std::nullopt};
    try {
      frame.text = PdfPageTextPdfium::readResult(document, pageNumber, wanted);
    } catch (const PdfException&) {
      // The application reads this page itself and meets the failure there.
    }
    frame.writeTo(stream);
    output.flush();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QFile input;
  input.open(stdin, QIODevice::ReadOnly);
  const std::optional<PdfTextReaderProtocol::Request> request = PdfTextReaderProtocol::Request::decode(input.readAll());
  if (!request) return 2;
  PdfiumLibrary::init();
  const pdfium::Api& api = PdfiumLibrary::api();
  pdfium::Document* document = api.FPDF_LoadDocument(argv[1], nullptr);
  if (!document) return 3;
  writePages(toAddress(document), *request);
  api.FPDF_CloseDocument(document);
  return 0;
}
