#pragma once

#include <QImage>

#include <deque>
#include <map>
#include <memory>

// The export dialog's page previews by page number: at most 48, the one
// added first leaving first.
class PdfExportThumbnailCache {
 public:
  static constexpr std::size_t capacity = 48;

  struct Thumbnail {
    enum class State { pending, ready, empty, failed };
    State state = State::pending;
    QImage image;
  };
  using Entry = std::shared_ptr<Thumbnail>;

  Entry find(int pageNumber) const;
  void add(int pageNumber, Entry thumbnail);
  void clear();
  std::size_t size() const { return _entries.size(); }

 private:
  std::map<int, Entry> _entries;
  std::deque<int> _added;
};
