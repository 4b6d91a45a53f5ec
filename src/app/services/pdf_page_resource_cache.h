#pragma once

#include "database/models/ex_page.h"
#include "toolkit/async/serial_queue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class PdfDocument;
class PdfPage;

// Keeps open the other PDF files that inserted PDF pages are taken from,
// one document per file inside the study set's folder. Loads, releases and
// the close run one after the other; a failed load does not stop the next.
class PdfPageResourceCache {
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<PdfDocument>>(QString path)>;

  // By default files open through the PDF engine.
  explicit PdfPageResourceCache(Opener opener = {});
  PdfPageResourceCache(const PdfPageResourceCache&) = delete;
  PdfPageResourceCache& operator=(const PdfPageResourceCache&) = delete;

  // Opens the sources of the pdf pages; fails with the first file that does
  // not open (those opened before it stay), or once closed.
  QCoro::Task<void> loadAsync(std::vector<ExPage> pages, QString directory);
  // None for pages that are not pdf pages or name no source file; raises
  // StateError when the source is not open or has no such page.
  std::shared_ptr<PdfPage> pageFor(const ExPage& page, const QString& directory) const;
  QCoro::Task<void> releaseFileAsync(QString path);
  QCoro::Task<void> disposeAsync();

  // The source file of a pdf page inside the folder; none for an empty path
  // or one that leaves it.
  static std::optional<QString> sourcePathOf(const ExPage& page, const QString& directory);

 private:
  QCoro::Task<void> _loadAsync(std::vector<ExPage> pages, QString directory);

  Opener _opener;
  std::map<QString, std::shared_ptr<PdfDocument>> _documents;
  bool _closed = false;
  // Jobs still waiting when the cache goes away do not run.
  tk::SerialQueue _turns;
};
