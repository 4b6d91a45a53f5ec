/*
 * Maps resolved file paths to open PDF documents and hands out single pages from them. pageFor
 * looks pages up without opening anything, so loadAsync has to finish for a page before pageFor
 * can serve it. Loads, releases and the close take turns in one queue.
 */
#include "services/pdf_page_resource_cache.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_factory_impl.h"
#include "toolkit/storage/stored_path.h"
#include "base/state_error.h"

PdfPageResourceCache::PdfPageResourceCache(Opener opener)
    : _opener(std::move(opener)) {
  if (!_opener) {
    _opener = [](QString path) -> QCoro::Task<std::shared_ptr<PdfDocument>> {
      // The factory lives in the coroutine's frame, so it lasts until the open it started has
      // finished.
      PdfDocumentFactoryImpl factory;
      co_return co_await factory.openFile(path, {});
    };
  }
}

std::optional<QString> PdfPageResourceCache::sourcePathOf(const ExPage& page, const QString& directory) {
  if (page.type != ExPageType::pdf || !page.picturePath || page.picturePath->trimmed().isEmpty()) return std::nullopt;
  return tk::StoredPath::resolve(directory, page.picturePath->trimmed());
}

QCoro::Task<void> PdfPageResourceCache::loadAsync(std::vector<ExPage> pages, QString directory) {
  co_await _turns.run([this, pages = std::move(pages), directory]() { return _loadAsync(pages, directory); });
}

QCoro::Task<void> PdfPageResourceCache::_loadAsync(std::vector<ExPage> pages, QString directory) {
  // Tested when the job runs, not when it is queued, so a load waiting behind a close fails too.
  if (_closed) throw StateError(QStringLiteral("PDF 页面资源缓存已关闭"));
  for (const ExPage& page : pages) {
    const std::optional<QString> path = sourcePathOf(page, directory);
    if (!path || _documents.contains(*path)) continue;
    auto document = co_await _opener(*path);
    // Stored after the open succeeded, so a file that failed has no entry and a later load tries
    // it again.
    _documents[*path] = std::move(document);
  }
}

std::shared_ptr<PdfPage> PdfPageResourceCache::pageFor(const ExPage& page, const QString& directory) const {
  if (page.type != ExPageType::pdf || !page.picturePath || page.picturePath->trimmed().isEmpty()) return nullptr;
  const std::optional<QString> path = sourcePathOf(page, directory);
  const std::optional<qint64> number = page.sourcePdfPageNumber();
  const auto document = path ? _documents.find(*path) : _documents.end();
  // Page numbers count from 1: a file of 5 pages accepts 1 to 5, and number 1 reads index 0.
  if (document != _documents.end() && number && *number >= 1 &&
      *number <= static_cast<qint64>(document->second->pages().size()))
    return document->second->pages()[static_cast<std::size_t>(*number - 1)];
  throw StateError(QStringLiteral("PDF 页面资源无效：") + path.value_or(*page.picturePath) + QStringLiteral(" 页码 ") +
                   (number ? QString::number(*number) : QStringLiteral("null")));
}

QCoro::Task<void> PdfPageResourceCache::releaseFileAsync(QString path) {
  co_await _turns.run([this, path]() -> QCoro::Task<void> {
    const auto found = _documents.find(path);
    if (found == _documents.end()) co_return;
    const auto document = found->second;
    // Taken out before the wait, so pageFor cannot find a document that is being disposed; the
    // local pointer keeps it alive until then.
    _documents.erase(found);
    co_await document->dispose();
  });
}

QCoro::Task<void> PdfPageResourceCache::disposeAsync() {
  co_await _turns.run([this]() -> QCoro::Task<void> {
    _closed = true;
    // The map is emptied before the first wait for the same reason.
    auto documents = std::move(_documents);
    _documents.clear();
    for (auto& [path, document] : documents) co_await document->dispose();
  });
}
