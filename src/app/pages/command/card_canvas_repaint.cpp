/*
 * Raises the mind map's node revision when a changed scope is a card canvas; other scopes and an
 * unregistered mind map store are passed over.
 */
#include "pages/command/card_canvas_repaint.h"

#include "controllers/mind_map_controller.h"
#include "base/registered_controller.h"
#include "utils/card_canvas_file_name.h"

#include <QSet>

void refreshMindMapCardCanvasIfNeeded(const QString& filePathName) {
  if (!CardCanvasFileName::isCardCanvasFilePathName(filePathName)) return;
  if (const auto mindMaps = registeredController<MindMapController>()) {
    mindMaps->nodeRevision().set(mindMaps->nodeRevision().value() + 1);
  }
}

void refreshMindMapCardCanvasesIfNeeded(const std::vector<QString>& filePathNames) {
  // For the card canvases a, b, a the revision rises by two, not three.
  QSet<QString> seen;
  for (const QString& name : filePathNames) {
    if (!seen.contains(name)) {
      seen.insert(name);
      refreshMindMapCardCanvasIfNeeded(name);
    }
  }
}
