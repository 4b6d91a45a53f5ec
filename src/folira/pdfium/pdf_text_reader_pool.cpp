#include "folira/pdfium/pdf_text_reader_pool.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// Low enough that the scheduler hands a woken UI loop the core a reader
// shares with it at once, high enough that the readers keep their share
// beside other programs.
constexpr int readerNiceness = 5;

// A reader frees a page's objects by the thousand before it reads the next
// one: the C library keeps many freed blocks of each size at hand for the
// next page instead of a few. Tunings already asked for come after, and win.
QProcessEnvironment readerEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString key = QStringLiteral("GLIBC_TUNABLES");
  QString tunables = QStringLiteral("glibc.malloc.tcache_count=4000");
  if (environment.contains(key)) tunables += u':' + environment.value(key);
  environment.insert(key, tunables);
  return environment;
}

}  // namespace

struct PdfTextReaderPool::Reader {
  QProcess process;
  QDataStream stream{&process};
  bool toldPageCount = false;
  // The last page it gave: it gives pages in page order.
  int lastGiven = 0;
};

PdfTextReaderPool::PdfTextReaderPool(const QString& filePath, const QString& query,
                                     const std::vector<int>& skippedPages, int readers)
    : _skipped(skippedPages.begin(), skippedPages.end()) {
  const int count = std::max(readers, 1);
  const QString program = programPath();
  const QProcessEnvironment environment = readerEnvironment();
  for (int index = 0; index < count; ++index) {
    const PdfTextReaderProtocol::Request request{.query = query,
                                                 .firstPage = index + 1,
                                                 .step = count,
                                                 .skipped = skippedPages,
                                                 .window = pagesAheadPerReader * count};
    auto reader = std::make_unique<Reader>();
    Reader* raw = reader.get();
    QProcess& process = reader->process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] { (void)nice(readerNiceness); });
    process.setProcessEnvironment(environment);
    // Most reads end within a page: the takers wake only for what they wait for.
    connect(&process, &QProcess::readyReadStandardOutput, this, [this, raw] {
      if (_readFrames(*raw)) _wakeTakers();
    });
    connect(&process, &QProcess::finished, this, [this, raw] {
      _readFrames(*raw);
      _wakeTakers();
    });
    connect(&process, &QProcess::errorOccurred, this, [this] { _wakeTakers(); });
    _readers.push_back(std::move(reader));
    // The path is one argument: no shell ever reads it.
    process.start(program, {filePath});
    if (process.state() == QProcess::NotRunning) continue;
    QDataStream requestStream(&process);
    requestStream << request.encode();
  }
}

PdfTextReaderPool::~PdfTextReaderPool() {
  // A process waited for as it goes still signals; nothing may read it then.
  for (const std::unique_ptr<Reader>& reader : _readers) reader->process.disconnect(this);
  stop();
  // A killed process ends at once.
  for (const std::unique_ptr<Reader>& reader : _readers) reader->process.waitForFinished();
}

int PdfTextReaderPool::defaultReaderCount() { return std::clamp(QThread::idealThreadCount(), 1, maxReaders); }

QString PdfTextReaderPool::programPath() {
  const QString chosen = qEnvironmentVariable("VORAZO_PDF_TEXT_READER");
  if (!chosen.isEmpty()) return chosen;
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(programName));
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStringLiteral(VORAZO_PDF_TEXT_READER_BUILT);
}

QCoro::Task<std::optional<int>> PdfTextReaderPool::pageCount() {
  const std::shared_ptr<PdfTextReaderPool> self = shared_from_this();
  for (;;) {
    for (const std::unique_ptr<Reader>& reader : _readers) _readFrames(*reader);
    if (_pageCount) co_return std::optional<int>(*_pageCount);
    if (std::all_of(_readers.begin(), _readers.end(),
                    [this](const std::unique_ptr<Reader>& reader) { return _hasEnded(*reader); }))
      co_return std::nullopt;
    co_await _waitForReaders();
  }
}

QCoro::Task<std::optional<QByteArray>> PdfTextReaderPool::take(int pageNumber) {
  // Pages still awaited when the caller lets go resume when the readers end.
  const std::shared_ptr<PdfTextReaderPool> self = shared_from_this();
  Reader* reader = _readerOf(pageNumber);
  if (!reader || (_pageCount && pageNumber > *_pageCount)) co_return std::nullopt;
  _ask(pageNumber);
  for (;;) {
    // An ended reader's last frames may wait unread.
    _readFrames(*reader);
    if (const auto given = _given.find(pageNumber); given != _given.end()) {
      QByteArray body = std::move(given->second);
      _given.erase(given);
      co_return body;
    }
    if (_hasEnded(*reader) || reader->lastGiven >= pageNumber) co_return std::nullopt;
    co_await _waitForReaders();
  }
}

void PdfTextReaderPool::stop() {
  for (const std::unique_ptr<Reader>& reader : _readers) {
    if (reader->process.state() != QProcess::NotRunning) reader->process.kill();
  }
}

PdfTextReaderPool::Reader* PdfTextReaderPool::_readerOf(int pageNumber) const {
  if (pageNumber < 1 || _skipped.contains(pageNumber)) return nullptr;
  return _readers[size_t(pageNumber - 1) % _readers.size()].get();
}

bool PdfTextReaderPool::_readFrames(Reader& reader) {
  using Frame = PdfTextReaderProtocol::Frame;
  bool read = false;
  if (!reader.toldPageCount) {
    const std::optional<int> pageCount = PdfTextReaderProtocol::readPageCount(reader.stream);
    if (!pageCount) return false;
    reader.toldPageCount = true;
    _pageCount = *pageCount;
    read = true;
  }
  while (std::optional<Frame::Block> block = Frame::readBlock(reader.stream)) {
    read = true;
    // A page is given by the reader it was dealt to, in page order.
    if (_readerOf(block->pageNumber) != &reader || block->pageNumber <= reader.lastGiven) continue;
    reader.lastGiven = block->pageNumber;
    _given[block->pageNumber] = std::move(block->body);
  }
  return read;
}

void PdfTextReaderPool::_wakeTakers() {
  std::vector<QPromise<void>> takers = std::exchange(_takers, {});
  for (QPromise<void>& taker : takers) taker.finish();
}

QCoro::Task<> PdfTextReaderPool::_waitForReaders() {
  QPromise<void> taker;
  taker.start();
  QFuture<void> woken = taker.future();
  _takers.push_back(std::move(taker));
  co_await woken;
}

void PdfTextReaderPool::_ask(int pageNumber) {
  if (pageNumber <= _asked) return;
  _asked = pageNumber;
  for (const std::unique_ptr<Reader>& reader : _readers) {
    if (_hasEnded(*reader)) continue;
    QDataStream asking(&reader->process);
    asking << qint32(pageNumber);
  }
}

bool PdfTextReaderPool::_hasEnded(const Reader& reader) const {
  return reader.process.state() == QProcess::NotRunning;
}
