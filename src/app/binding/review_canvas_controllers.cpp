/*
 * Registers factories for the controllers that draw a study set's canvases, passing over each type
 * the container already has. Nothing is built during the call: a factory runs when its controller
 * is first asked for. Many of the makers are the ones the workspace binding uses too, so a preview
 * without a workspace gets controllers built in the same way.
 */
#include "binding/review_canvas_controllers.h"

#include "binding/study_set_controller_makers.h"
#include "controllers/auto_extract_style_controller.h"
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/realtime_beautify_controller.h"
#include "controllers/tape_controller.h"
#include "pages/command/command_manager.h"
#include "toolkit/di/container.h"

namespace {

template <typename T>
void lazyPutIfAbsent(std::function<std::shared_ptr<T>()> make) {
  tk::Container& container = tk::Container::instance();
  // Decided type by type: if only TapeController is registered, it stays and the other fourteen
  // are added.
  if (!container.isRegistered<T>()) container.lazyPut<T>(std::move(make));
}

}  // namespace

void ReviewCanvasControllers::registerAbsent(const StudySet& studySet) {
  using namespace StudySetControllerMakers;
  // The study set is captured by copy because the factory can run long after the caller's
  // reference has ended. No initial document is named here, whereas the workspace passes on the
  // one from its route.
  lazyPutIfAbsent<DocumentController>([studySet] { return document(studySet, std::nullopt); });
  lazyPutIfAbsent<DocumentZoomOverlayController>([] { return std::make_shared<DocumentZoomOverlayController>(); });
  // This maker needs no study set, so the function itself serves as the factory.
  lazyPutIfAbsent<DocumentZoomFavoritesController>(&zoomFavorites);
  lazyPutIfAbsent<InfiniteCanvasController>([studySet] { return infiniteCanvas(studySet); });
  lazyPutIfAbsent<DrawObjectController>([studySet] { return drawObjects(studySet); });
  lazyPutIfAbsent<BeautifiedHandwritingController>([studySet] { return beautifiedHandwriting(studySet); });
  lazyPutIfAbsent<TapeController>([studySet] { return tapes(studySet); });
  lazyPutIfAbsent<DrawController>([studySet] { return std::make_shared<DrawController>(studySet); });
  lazyPutIfAbsent<DocumentLayerController>([studySet] { return layers(studySet); });
  lazyPutIfAbsent<LaserPointerController>(&laserPointer);
  // Above an open workspace this line does nothing and the previews share that workspace's
  // manager; otherwise they get a new one.
  lazyPutIfAbsent<CommandManager>([] { return std::make_shared<CommandManager>(); });
  lazyPutIfAbsent<PdfCardController>([studySet] { return cards(studySet); });
  lazyPutIfAbsent<MindMapController>([studySet] { return mindMaps(studySet); });
  lazyPutIfAbsent<AutoExtractStyleController>(&extractStyles);
  lazyPutIfAbsent<RealtimeBeautifyController>(&realtimeBeautify);
}
