#pragma once

#include <QString>

#include <optional>

// The drawing surface of one mind map: its rows carry the study set's id
// and the scope name "mindmap::" + the mind map's id, its layer
// "mindmap-layer::" + the id.
struct MindMapCanvasScope {
  QString studySetId;
  QString mindMapId;

  QString filePathName() const { return QStringLiteral("mindmap::") + mindMapId; }
  QString layerId() const { return QStringLiteral("mindmap-layer::") + mindMapId; }

  // The map id of a mind map's scope name; none for any other name.
  static std::optional<QString> tryParseMindMapId(const QString& filePathName) {
    static const QString prefix = QStringLiteral("mindmap::");
    if (!filePathName.startsWith(prefix) || filePathName.size() == prefix.size()) return std::nullopt;
    return filePathName.mid(prefix.size());
  }
};
