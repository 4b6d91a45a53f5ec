#include "utils/stroke_mesh_disk_cache.h"

#include <QHash>

#include <algorithm>
#include <deque>

namespace {

struct MeshDocument {
  QString key;
  // Stroke id to the lastUpdateTime its meshes are valid for.
  QHash<QString, qint64> strokes;
};

std::deque<MeshDocument>& documents() {
  static std::deque<MeshDocument> held;
  return held;
}

}  // namespace

void StrokeMeshDiskCache::registerDocument(const QString& key, const DrawPathList& strokes) {
  auto& held = documents();
  auto it = std::find_if(held.begin(), held.end(), [&](const MeshDocument& document) { return document.key == key; });
  MeshDocument document{key, {}};
  if (it != held.end()) {
    document = std::move(*it);
    held.erase(it);
  }
  for (const auto& stroke : strokes) {
    if (stroke->strokeAlgorithmVersion >= 1) document.strokes.insert(stroke->id, stroke->lastUpdateTime.toMSecsSinceEpoch());
  }
  held.push_back(std::move(document));
  while (held.size() > documentLimit) held.pop_front();
}

QCoro::Task<void> StrokeMeshDiskCache::attachAsync(QString key, DrawPathList strokes) {
  registerDocument(key, strokes);
  co_return;
}

std::optional<QString> StrokeMeshDiskCache::documentKeyOf(const QString& strokeId, qint64 lastUpdateTimeMs) {
  for (auto it = documents().rbegin(); it != documents().rend(); ++it) {
    auto stroke = it->strokes.constFind(strokeId);
    if (stroke != it->strokes.constEnd() && *stroke == lastUpdateTimeMs) return it->key;
  }
  return std::nullopt;
}
