#pragma once

#include "folira/pdfium/pdf_text_reader_protocol.h"

#include <QCoroTask>
#include <QByteArray>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Page texts of one PDF file read by text reader processes beside the PDF
// worker: PDFium serves one thread per process, so the pages are dealt out
// round robin to a few processes that read them at once and stream them
// back in page order, each with the page's geometry, so that a caller needs
// no open document for the pages they give. What they give is held until it
// is taken, a few pages per reader at most. A page no reader gives (the
// program is missing, the file does not open without a password, the
// reader died or PDFium failed on the page) is left to the caller's own PDF
// worker, which reads it as before.
class PdfTextReaderPool final : public QObject, public std::enable_shared_from_this<PdfTextReaderPool> {
 public:
  static constexpr int maxReaders = 4;
  // The reader program's file name, next to the application's binary.
  static constexpr const char* programName = "vorazo-pdf-text";
  // Pages a reader reads past the last page asked for.
  static constexpr int pagesAheadPerReader = 16;

  // A page as a reader gave it: the text PdfPage::loadTextIf reads, as its
  // worker result, and the geometry the reader measured, the one the
  // document's own page has. Plain data, so that what is made of it can be
  // made off the UI loop.
  using GivenPage = PdfTextReaderProtocol::Frame::Page;

  // Deals the file's pages but the skipped ones to `readers` processes,
  // which give each page the text PdfPage::loadTextIf gives, with its boxes
  // when the page holds `query`. The file need not be open here. The
  // readers read ahead of the highest page asked for, pagesAheadPerReader
  // pages each, and wait there.
  PdfTextReaderPool(const QString& filePath, const QString& query, const std::vector<int>& skippedPages,
                    int readers = defaultReaderCount());
  ~PdfTextReaderPool() override;

  // One process per core, at most maxReaders. The UI loop needs little of a
  // core while pages stream in and takes it back from the lower-priority
  // readers when it wakes: a core left to it would sit idle for most of the
  // search, and on two cores it would halve the reading.
  static int defaultReaderCount();
  // VORAZO_PDF_TEXT_READER from the environment, else the program next to
  // the application's binary, else the one of the build tree.
  static QString programPath();

  // The file's page count as the readers read it; none when none of them
  // opened the file.
  QCoro::Task<std::optional<int>> pageCount();
  // A page of the file as a reader wrote it, for Frame::pageOf to decode
  // off the UI loop (it gives none for a page PDFium could not read); none
  // when no reader gives it (a skipped page, one past the file's end, one
  // taken before). Each page is taken once.
  QCoro::Task<std::optional<QByteArray>> take(int pageNumber);
  // Ends the readers; pages not given yet are given by none.
  void stop();

 private:
  struct Reader;

  // The reader a page was dealt to; none for a skipped page.
  Reader* _readerOf(int pageNumber) const;
  // True when it read the page count or a page.
  bool _readFrames(Reader& reader);
  // A reader gave a page or ended: every waiting take looks again.
  void _wakeTakers();
  QCoro::Task<> _waitForReaders();
  // Lets the readers read on up to the window past `pageNumber`.
  void _ask(int pageNumber);
  bool _hasEnded(const Reader& reader) const;

  std::vector<std::unique_ptr<Reader>> _readers;
  std::unordered_set<int> _skipped;
  // Page bodies as the readers wrote them.
  std::unordered_map<int, QByteArray> _given;
  std::optional<int> _pageCount;
  int _asked = 0;
  std::vector<QPromise<void>> _takers;
};
