#pragma once

#include <QDateTime>
#include <QString>

#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// The texts of the pages of PDF files searched before (their lineless
// texts, PdfSearchableText), each file as it was on disk then, so that a
// search over a file left unchanged reads from PDFium only the pages whose
// text may hold the query. The files searched last
// are kept, up to a total length of text.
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

  // UTF-16 units held at most over all files by default: 32 MB.
  static constexpr qsizetype defaultMaxUnits = qsizetype(16) << 20;

  explicit TextSearchPageTextCache(qsizetype maxUnits = defaultMaxUnits) : _maxUnits(maxUnits) {}

  // The text of a page (by its number in the file) when held for this
  // state of the file.
  std::optional<QString> text(const FileRevision& file, int pageNumber) const;
  // The numbers of the pages whose text is held for this state of the file.
  std::vector<int> pageNumbers(const FileRevision& file) const;
  // Keeps a page's text; the file becomes the one searched last. A text
  // that would pass the limit once the other files are dropped is not kept.
  void store(const FileRevision& file, int pageNumber, const QString& text);
  qsizetype units() const { return _units; }

 private:
  struct FileTexts {
    FileRevision file;
    std::unordered_map<int, QString> pages;
    qsizetype units = 0;
  };

  const FileTexts* _held(const FileRevision& file) const;
  void _drop(std::list<FileTexts>::iterator files);

  // Searched last first.
  std::list<FileTexts> _files;
  qsizetype _maxUnits;
  qsizetype _units = 0;
};
