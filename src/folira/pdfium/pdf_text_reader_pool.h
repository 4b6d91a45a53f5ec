#pragma once

#include <QCoroTask>
#include <QByteArray>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PdfPageText;

// Page texts of one PDF file read by text reader processes beside the PDF
// worker: PDFium serves one thread per process, so the pages are dealt out
// round robin to a few processes that read them at once and stream them
// back in page order; what they give is held until it is taken. A page no
// reader gives (the program is missing, the file does not open without a
// password, the reader died or PDFium failed on the page) is left to the
// caller's own PDF worker, which reads it as before.
class PdfTextReaderPool final : public QObject, public std::enable_shared_from_this<PdfTextReaderPool> {
 public:
  static constexpr int maxReaders = 4;
  // The reader program's file name, next to the application's binary.
  static constexpr const char* programName = "vorazo-pdf-text";

  // Deals the file's pages but the skipped ones to `readers` processes,
  // which give each page the text PdfPage::loadTextIf gives, with its boxes
  // when the page holds `query`. The file need not be open here.
  PdfTextReaderPool(const QString& filePath, const QString& query, const std::vector<int>& skippedPages,
                    int readers = defaultReaderCount());
  ~PdfTextReaderPool() override;

  // One process per core but the one the application runs on, at most
  // maxReaders.
  static int defaultReaderCount();
  // VORAZO_PDF_TEXT_READER from the environment, else the program next to
  // the application's binary, else the one of the build tree.
  static QString programPath();

  // The text of a page of the file; none when no reader gives it (a skipped
  // page, or one past the file's end). Each page is taken once.
  QCoro::Task<std::shared_ptr<PdfPageText>> take(int pageNumber);
  // Ends the readers; pages not given yet are given by none.
  void stop();

 private:
  struct Reader;

  // The reader a page was dealt to; none for a skipped page.
  Reader* _readerOf(int pageNumber) const;
  void _readFrames(Reader& reader);
  // A reader gave a page or ended: every waiting take looks again.
  void _wakeTakers();
  bool _hasEnded(const Reader& reader) const;

  std::vector<std::unique_ptr<Reader>> _readers;
  std::unordered_set<int> _skipped;
  // Page bodies as the readers wrote them.
  std::unordered_map<int, QByteArray> _given;
  std::vector<QPromise<void>> _takers;
};
