#pragma once

#include <QHash>
#include <QString>

// Canvas scope names and layer ids of copied rows, rewritten to the ids of
// the copy: "mindmap::<id>", "__card_canvas__<content id>.canvas" and
// "mindmap-layer::<id>".
class CanvasScopeFileName {
 public:
  using IdMap = QHash<QString, QString>;

  static QString remapFilePathName(const QString& name, const IdMap& contentIds, const IdMap& mindMapIds);
  static QString remapLayerId(const QString& layerId, const IdMap& layerIds, const IdMap& mindMapIds);
};
