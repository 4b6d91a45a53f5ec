#pragma once

#include "controllers/text_search_boxed_page.h"

#include <QDateTime>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The texts of the pages of PDF files searched before (their lineless
// texts, PdfSearchableText), each file as it was on disk then, so that a
// search over a file left unchanged reads from PDFium only the pages whose
// text may hold the query; of the pages whose boxes were read, the boxed
// page too, so that those need no reading at all, and the file's page
// count. The files searched last are kept, up to a total size.
class TextSearchPageTextCache {
 public:
  // A file's state on disk: a change of its time or size drops its texts.
  struct FileRevision {
    QString path;
    QDateTime modified;
    qint64 size = -1;

    static FileRevision of(const QString& path);
    bool operator==(const FileRevision& other) const = default;
  };

  // UTF-16 units' worth held at most over all files by default: 64 MB,
  // the texts and boxes of a few thousand pages.
  static constexpr qsizetype defaultMaxUnits = qsizetype(32) << 20;

  explicit TextSearchPageTextCache(qsizetype maxUnits = defaultMaxUnits) : _maxUnits(maxUnits) {}

  // The text of a page (by its number in the file) when held for this
  // state of the file.
  std::optional<QString> text(const FileRevision& file, int pageNumber) const;
  // The page with its boxes when held for this state of the file.
  std::shared_ptr<const TextSearchBoxedPage> boxed(const FileRevision& file, int pageNumber) const;
  // The numbers of the pages whose text is held for this state of the file.
  std::vector<int> pageNumbers(const FileRevision& file) const;
  // The file's page count when held for this state of it.
  std::optional<int> pageCount(const FileRevision& file) const;
  // Keeps a page's text, and the page with its boxes when given; the file
  // becomes the one searched last. What would pass the limit once the
  // other files are dropped is not kept.
  void store(const FileRevision& file, int pageNumber, const QString& text,
             std::shared_ptr<const TextSearchBoxedPage> boxed = nullptr);
  void storePageCount(const FileRevision& file, int pageCount);
  qsizetype units() const { return _units; }

 private:
  struct PageTexts {
    QString text;
    std::shared_ptr<const TextSearchBoxedPage> boxed;
  };

  struct FileTexts {
    FileRevision file;
    std::unordered_map<int, PageTexts> pages;
    std::optional<int> pageCount;
    qsizetype units = 0;
  };

  const FileTexts* _held(const FileRevision& file) const;
  const PageTexts* _heldPage(const FileRevision& file, int pageNumber) const;
  // The file's texts, made the ones searched last.
  FileTexts& _touch(const FileRevision& file);
  void _drop(std::list<FileTexts>::iterator files);

  // Searched last first.
  std::list<FileTexts> _files;
  qsizetype _maxUnits;
  qsizetype _units = 0;
};
