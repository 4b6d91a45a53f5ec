#pragma once

// The controllers an infinite canvas view finds in the container beside a
// scene's: the documents given, the zoom overlay, the laser pointer, the
// command manager (unless left out) and the canvas controller, registered for
// as long as this lives. Used by the canvas, card tile and card editor tests
// and the cards panel's benchmark.
#include "pdf_view_scene.h"

#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "pages/command/command_manager.h"

namespace pdf_view_scene {

class CanvasViewControllers {
 public:
  CanvasViewControllers(const StudySet& studySet, const std::shared_ptr<DocumentController>& documents,
                        bool withCommands = true) {
    auto& container = tk::Container::instance();
    container.put<DocumentController>(documents);
    container.put(std::make_shared<DocumentZoomOverlayController>());
    container.put(std::make_shared<LaserPointerController>());
    if (withCommands) commands = container.put(std::make_shared<CommandManager>());
    canvases = std::make_shared<InfiniteCanvasControllerImpl>(studySet, documents);
    container.put<InfiniteCanvasController>(canvases);
  }
  ~CanvasViewControllers() {
    if (commands) wait(commands->waitForPendingCommandsAsync());
    auto& container = tk::Container::instance();
    container.remove<InfiniteCanvasController>(true);
    container.remove<CommandManager>(true);
    container.remove<LaserPointerController>(true);
    container.remove<DocumentZoomOverlayController>(true);
    container.remove<DocumentController>(true);
  }
  CanvasViewControllers(const CanvasViewControllers&) = delete;
  CanvasViewControllers& operator=(const CanvasViewControllers&) = delete;

  std::shared_ptr<CommandManager> commands;
  std::shared_ptr<InfiniteCanvasControllerImpl> canvases;
};

}  // namespace pdf_view_scene
