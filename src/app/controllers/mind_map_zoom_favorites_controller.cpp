/*
 * Supplies the shared zoom favourites controller with the LocalStorage functions for mind maps;
 * onInit starts loading the list without waiting for it to finish.
 */
#include "controllers/mind_map_zoom_favorites_controller.h"

#include "middlewares/local_storage.h"
#include "toolkit/async/detach.h"

MindMapZoomFavoritesController::MindMapZoomFavoritesController()
    : DocumentZoomFavoritesController(Storage{.load = &LocalStorage::getMindMapZoomFavoritesAsync,
                                              .save = &LocalStorage::saveMindMapZoomFavoritesAsync}) {}

void MindMapZoomFavoritesController::onInit() {
  tk::detach(loadAsync(), QStringLiteral("loading the mind-map zoom favourites"));
}
