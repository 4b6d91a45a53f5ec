#pragma once

#include <QString>

// The drawing surface of one mind map: its rows carry the study set's id
// and the scope name "mindmap::" + the mind map's id.
struct MindMapCanvasScope {
  QString studySetId;
  QString mindMapId;

  QString filePathName() const { return QStringLiteral("mindmap::") + mindMapId; }
};
