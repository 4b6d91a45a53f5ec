/*
 * Builds the controllers of a study set and returns each with its start-up already triggered, so
 * whoever registers them has no hook left to call. Most go through started(), while the zoom
 * favourites and the card store each have their own sequence. infiniteCanvas() and
 * realtimeBeautify() look up collaborators at the moment they run, so what they receive depends on
 * what is registered by then.
 */
#include "binding/study_set_controller_makers.h"

#include "controllers/auto_extract_style_controller_impl.h"
#include "controllers/beautified_handwriting_controller_impl.h"
#include "controllers/beautified_handwriting_recognition_service_impl.h"
#include "controllers/document_controller_impl.h"
#include "controllers/document_layer_store.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/realtime_beautify_controller_impl.h"
#include "controllers/tape_controller_impl.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/study_detail_locate_helper.h"
#include "toolkit/async/detach.h"

namespace StudySetControllerMakers {

namespace {

// onInit() runs only once a shared_ptr owns the object, because shared_from_this() and
// weak_from_this() do not work inside a constructor. Callers convert the result to the interface
// type they return.
template <typename Implementation, typename... Arguments>
std::shared_ptr<Implementation> started(Arguments&&... arguments) {
  auto controller = std::make_shared<Implementation>(std::forward<Arguments>(arguments)...);
  controller->onInit();
  return controller;
}

}  // namespace

std::shared_ptr<DocumentController> document(const StudySet& studySet, std::optional<QString> initialDocument) {
  return started<DocumentControllerImpl>(studySet, std::move(initialDocument));
}

// Does not wait for the load: the object is returned at once, and its favourites may arrive later.
std::shared_ptr<DocumentZoomFavoritesController> zoomFavorites() {
  auto favorites = std::make_shared<DocumentZoomFavoritesController>();
  tk::detach(favorites->loadAsync(), QStringLiteral("loading the zoom favourites"));
  return favorites;
}

std::shared_ptr<InfiniteCanvasController> infiniteCanvas(const StudySet& studySet) {
  return started<InfiniteCanvasControllerImpl>(studySet, registeredController<DocumentController>());
}

std::shared_ptr<DrawObjectController> drawObjects(const StudySet& studySet) {
  return started<DrawObjectControllerImpl>(studySet);
}

std::shared_ptr<BeautifiedHandwritingController> beautifiedHandwriting(const StudySet& studySet) {
  return started<BeautifiedHandwritingControllerImpl>(studySet);
}

std::shared_ptr<TapeController> tapes(const StudySet& studySet) { return started<TapeControllerImpl>(studySet); }

std::shared_ptr<DocumentLayerController> layers(const StudySet& studySet) {
  return started<DocumentLayerStore>(studySet);
}

std::shared_ptr<LaserPointerController> laserPointer() { return started<LaserPointerController>(); }

std::shared_ptr<PdfCardController> cards(const StudySet& studySet) {
  auto store = std::make_shared<PdfCardControllerImpl>(studySet);
  // The waiter has to be in place before onInit(), which is why this store is not made through
  // started(): that helper leaves no gap between construction and start.
  store->activeViewerWaiter = &StudyDetailLocateHelper::waitForActivePdfViewerControllerAsync;
  store->onInit();
  return store;
}

std::shared_ptr<MindMapController> mindMaps(const StudySet& studySet) {
  return started<MindMapControllerImpl>(studySet);
}

std::shared_ptr<AutoExtractStyleController> extractStyles() { return started<AutoExtractStyleControllerImpl>(); }

std::shared_ptr<RealtimeBeautifyController> realtimeBeautify() {
  // A registered recognition service is preferred, so it is shared; otherwise this controller gets
  // a private one that is not put into the container.
  auto recognition = registeredController<BeautifiedHandwritingRecognitionService>();
  if (!recognition) recognition = std::make_shared<BeautifiedHandwritingRecognitionServiceImpl>();
  // Unlike recognition, the other four collaborators have no fallback and are passed on just as
  // the lookup returns them. Designated initialisers must keep the order in which Collaborators
  // declares its fields.
  return started<RealtimeBeautifyControllerImpl>(RealtimeBeautifyControllerImpl::Collaborators{
      .recognition = std::move(recognition),
      .commands = registeredController<CommandManager>(),
      .glyphs = registeredController<BeautifiedHandwritingController>(),
      .documents = registeredController<DocumentController>(),
      .strokes = registeredController<DrawController>()});
}

}  // namespace StudySetControllerMakers
