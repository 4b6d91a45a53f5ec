// The text reader process: reads its share of the page texts of one PDF
// file with PDFium on its own main thread and writes the file's page count,
// then one frame per page, in page order, to its standard output, never
// further past the page the application asked for last than the request
// allows.
// Exits 2 on a malformed request, 3 when the file does not open without a
// password, and 4 when the application closed its end before taking all.
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdf_searchable_text.h"
#include "folira/pdfium/pdf_text_reader_protocol.h"
#include "folira/pdfium/pdfium_handle.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_page_reading.h"

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

PdfTextReaderProtocol::Frame readFrame(uintptr_t document, int pageNumber, const PdfPage::TextBoxesWanted& wanted) {
  PdfTextReaderProtocol::Frame frame{.pageNumber = pageNumber, .page = std::nullopt};
  try {
    const pdfium::Api& api = PdfiumLibrary::api();
    const PdfiumHandle<pdfium::Page> page = loadPdfiumPage(api, document, pageNumber);
    frame.page = PdfTextReaderProtocol::Frame::Page{
        .geometry = PdfiumPageReading::geometryOf(api, page.get()),
        .text = PdfiumPageReading::textOf(page.get(), pageNumber, wanted)};
  } catch (const PdfException&) {
    // The application reads this page itself and meets the failure there.
  }
  return frame;
}

// Raises `asked` to the next page number the application asks for; false
// when the application's end closed.
bool waitForAsked(QDataStream& input, int& asked) {
  qint32 page = 0;
  input >> page;
  if (input.status() != QDataStream::Ok) return false;
  asked = std::max(asked, int(page));
  return true;
}

// PDFium builds and frees a page's objects and text by the thousand: the
// heap keeps what it freed instead of giving it back to the system and
// faulting it in again for the next page. The process ends with the search.
void keepFreedMemory() {
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  mallopt(M_TOP_PAD, kKeptBytes);
  mallopt(M_MMAP_THRESHOLD, kKeptBytes / 2);
}

int writePages(uintptr_t document, const PdfTextReaderProtocol::Request& request, QDataStream& input) {
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  QDataStream stream(&output);
  const PdfPage::TextBoxesWanted wanted = PdfSearchableText::pageHolding(request.query);
  const int pageCount = PdfiumLibrary::api().FPDF_GetPageCount(fromAddress<pdfium::Document>(document));
  PdfTextReaderProtocol::writePageCount(stream, pageCount);
  output.flush();
  int asked = 0;
  for (const int pageNumber : request.pagesOf(pageCount)) {
    while (pageNumber > asked + request.window) {
      if (!waitForAsked(input, asked)) return 4;
    }
    readFrame(document, pageNumber, wanted).writeTo(stream);
    output.flush();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Unbuffered: a buffered read would wait for more than the bytes sent.
  QFile input;
  input.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered);
  QDataStream inputStream(&input);
  QByteArray requestBytes;
  inputStream >> requestBytes;
  const std::optional<PdfTextReaderProtocol::Request> request = PdfTextReaderProtocol::Request::decode(requestBytes);
  if (!request) return 2;
  keepFreedMemory();
  PdfiumLibrary::init();
  const pdfium::Api& api = PdfiumLibrary::api();
  pdfium::Document* document = api.FPDF_LoadDocument(argv[1], nullptr);
  if (!document) return 3;
  const int exitCode = writePages(toAddress(document), *request, inputStream);
  api.FPDF_CloseDocument(document);
  return exitCode;
}
