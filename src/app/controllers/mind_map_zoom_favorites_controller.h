#pragma once

#include "controllers/document_zoom_favorites_controller.h"

// The favourite zoom levels of mind maps, in unified zoom (1.0 is real
// size), kept apart from the document pane's under their own settings key.
class MindMapZoomFavoritesController : public DocumentZoomFavoritesController {
 public:
  MindMapZoomFavoritesController();
  // Starts reading the stored list.
  void onInit();
};
