#pragma once

#include <QString>

#include <functional>
#include <map>
#include <utility>

// What a canvas viewport gives the document view so that its refresh,
// invalidate and zoom actions reach canvas documents as they reach page
// viewers.
struct DocumentViewportCallbacks {
  std::function<void()> refresh;
  std::function<void()> invalidate;
  std::function<void(bool zoomIn)> zoom;
  // The registration's maker: only it removes the entry.
  const void* owner = nullptr;
};

// The callbacks by (document key, viewport index).
class DocumentViewportCallbackRegistry {
 public:
  void add(const QString& filePathName, int viewportIndex, DocumentViewportCallbacks callbacks) {
    _entries[{filePathName, viewportIndex}] = std::move(callbacks);
  }
  void remove(const QString& filePathName, int viewportIndex, const void* owner) {
    const auto found = _entries.find({filePathName, viewportIndex});
    if (found != _entries.end() && found->second.owner == owner) _entries.erase(found);
  }
  const DocumentViewportCallbacks* find(const QString& filePathName, int viewportIndex) const {
    const auto found = _entries.find({filePathName, viewportIndex});
    return found == _entries.end() ? nullptr : &found->second;
  }
  // Copies, so that a callback may unregister while they run.
  std::vector<DocumentViewportCallbacks> of(const QString& filePathName) const {
    std::vector<DocumentViewportCallbacks> found;
    for (const auto& [key, callbacks] : _entries)
      if (key.first == filePathName) found.push_back(callbacks);
    return found;
  }

 private:
  std::map<std::pair<QString, int>, DocumentViewportCallbacks> _entries;
};
