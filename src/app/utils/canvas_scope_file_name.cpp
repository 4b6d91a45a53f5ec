/*
 * Rewrites the ids inside scope names and layer ids by fixed prefixes and suffixes, and hands back
 * unchanged what fits no pattern or has no mapping.
 */
#include "utils/canvas_scope_file_name.h"

namespace {

const QString kMindMapPrefix = QStringLiteral("mindmap::");
const QString kMindMapLayerPrefix = QStringLiteral("mindmap-layer::");
const QString kCardCanvasPrefix = QStringLiteral("__card_canvas__");
const QString kCardCanvasSuffix = QStringLiteral(".canvas");

// The id after the prefix, mapped when the map holds it; empty when the
// name has no such id.
QString remappedAfterPrefix(const QString& name, const QString& prefix, const CanvasScopeFileName::IdMap& ids) {
  if (!name.startsWith(prefix) || name.size() == prefix.size()) return {};
  const QString id = name.mid(prefix.size());
  // An id that is not in the map is kept, so the result is non-empty whenever the prefix was
  // followed by an id; callers take an empty result to mean another kind of name.
  return prefix + ids.value(id, id);
}

}  // namespace

QString CanvasScopeFileName::remapFilePathName(const QString& name, const IdMap& contentIds, const IdMap& mindMapIds) {
  if (const QString mindMap = remappedAfterPrefix(name, kMindMapPrefix, mindMapIds); !mindMap.isEmpty()) return mindMap;
  const bool cardCanvas = name.startsWith(kCardCanvasPrefix) && name.endsWith(kCardCanvasSuffix) &&
                          name.size() >= kCardCanvasPrefix.size() + kCardCanvasSuffix.size();
  if (!cardCanvas) return name;
  const QString contentId =
      name.mid(kCardCanvasPrefix.size(), name.size() - kCardCanvasPrefix.size() - kCardCanvasSuffix.size());
  if (!contentIds.contains(contentId)) return name;
  // With c1 mapped to c2, "__card_canvas__c1.canvas" becomes "__card_canvas__c2.canvas".
  return kCardCanvasPrefix + contentIds.value(contentId) + kCardCanvasSuffix;
}

QString CanvasScopeFileName::remapLayerId(const QString& layerId, const IdMap& layerIds, const IdMap& mindMapIds) {
  // A direct mapping of the whole layer id wins over the one by mind map prefix.
  if (layerIds.contains(layerId)) return layerIds.value(layerId);
  const QString mindMapLayer = remappedAfterPrefix(layerId, kMindMapLayerPrefix, mindMapIds);
  return mindMapLayer.isEmpty() ? layerId : mindMapLayer;
}
