/*
 * Sets up the container for one opening of a study set's workspace. dependencies reads the study
 * set from the route, removes what an earlier opening left, stops if the set is locked, and then
 * registers a lazy factory for each controller. The factories run after the function has returned,
 * so they hold copies of the study set or route and look up other controllers only when they are
 * made. clearDetailDependencies must name the same types as dependencies, so the two lists have to
 * be changed together.
 */
#include "binding/study_detail_page_binding.h"

#include "binding/study_set_controller_makers.h"

#include "controllers/auto_extract_style_controller_impl.h"
#include "controllers/beautified_handwriting_controller_impl.h"
#include "controllers/beautified_handwriting_recognition_service_impl.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_controller_impl.h"
#include "controllers/document_layer_store.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/hyper_link_controller_impl.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/mind_map_zoom_favorites_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/realtime_beautify_controller_impl.h"
#include "controllers/ruler_controller_impl.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/study_document_bookmark_controller_impl.h"
#include "controllers/study_document_outline_controller_impl.h"
#include "controllers/study_timer_controller.h"
#include "controllers/tape_controller_impl.h"
#include "controllers/text_search_controller_impl.h"
#include "controllers/web_view_search_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/shortcuts/shortcut_gesture_controller.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/state_machine/tool_add_picture.h"
#include "pages/study/state_machine/tool_add_tage.h"
#include "pages/study/state_machine/tool_add_text.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/state_machine/tool_laser_pointer.h"
#include "pages/study/state_machine/tool_lasso.h"
#include "pages/study/study_detail_locate_helper.h"
#include "services/study_set_access_grants.h"
#include "toolkit/async/detach.h"
#include "utils/study_set_detail_access_args.h"

namespace {

std::optional<QString> initialDocumentOf(const std::any& arguments) {
  // The pointer form of any_cast gives null for another type instead of throwing, so a route
  // opened with other arguments simply names no initial document.
  if (const auto* access = std::any_cast<StudySetDetailAccessArgs>(&arguments)) return access->filePathName;
  return std::nullopt;
}

}  // namespace

StudySet StudyDetailPageBinding::resolveStudySetRouteArgs(const std::any& arguments) {
  // The leading "::" picks the free function; without it this member would call itself without
  // end.
  return ::resolveStudySetRouteArgs(arguments);
}

bool StudyDetailPageBinding::isAccessGranted(const StudySet& studySet) {
  // An unprotected set passes without a look at the grants; a protected one passes only if its id
  // has been granted.
  return !studySet.isProtected || StudySetAccessGrants::instance().isGranted(studySet.id);
}

void StudyDetailPageBinding::dependencies(const tk::RouteSettings& route) {
  const StudySet studySet = resolveStudySetRouteArgs(route.arguments);
  // Clearing comes before the access check, so a refused set does not leave the previous set's
  // controllers in the container for the page to find.
  clearDetailDependencies();
  // A protected set whose password was not entered in this run gets no
  // controllers: nothing of it is read before the page sends the user back.
  if (!isAccessGranted(studySet)) return;
  tk::Container& container = tk::Container::instance();
  // The editor controllers of the other subsystems join here as they arrive.
  container.lazyPut<DrawController>([studySet] { return std::make_shared<DrawController>(studySet); });
  // The stores below are registered under their interfaces, whose types
  // have no start hook of their own.
  container.lazyPut<DrawObjectController>([studySet] { return StudySetControllerMakers::drawObjects(studySet); });
  // Like the other factories here it captures the study set by value, since the local variable is
  // gone by the time the factory runs.
  container.lazyPut<PdfLayoutController>([studySet] { return std::make_shared<PdfLayoutController>(studySet); });
  // The workspace starts with the extraction tool, which also loads the
  // default extract styles when it is first made.
  container.lazyPut<PdfToolController>(
      [] { return std::make_shared<PdfToolController>(std::make_shared<ToolAutoExtract>()); });
  // Each tool family adds its maker here as it arrives.
  container.lazyPut<PageToolFactory>([] {
    // The makers are added before the factory is handed out, so its first user already finds all
    // of these kinds. Each maker builds a new tool whenever it runs.
    auto factory = std::make_shared<PageToolFactory>();
    factory->registerMaker(PageToolKind::pen, [] { return std::make_shared<ToolDraw>(); });
    factory->registerMaker(PageToolKind::singleObjectTransform,
                           [] { return std::make_shared<ToolSingleDrawObjectTransform>(); });
    factory->registerMaker(PageToolKind::addText, [] { return std::make_shared<ToolAddText>(); });
    factory->registerMaker(PageToolKind::lasso, [] { return std::make_shared<ToolLasso>(); });
    factory->registerMaker(PageToolKind::addPicture, [] { return std::make_shared<ToolAddPicture>(); });
    factory->registerMaker(PageToolKind::tape, [] { return std::make_shared<ToolAddTage>(); });
    factory->registerMaker(PageToolKind::laserPointer, [] { return std::make_shared<ToolLaserPointer>(); });
    // The same class as the tool the workspace starts with, but a separate object: the starting
    // tool is passed straight to PdfToolController and does not come from this factory.
    factory->registerMaker(PageToolKind::extraction, [] { return std::make_shared<ToolAutoExtract>(); });
    return factory;
  });
  // A review session opened above the workspace shares this one, because its binding adds a
  // LassoController only when none is registered.
  container.lazyPut<LassoController>([] { return std::make_shared<LassoController>(); });
  container.lazyPut<TapeController>([studySet] { return StudySetControllerMakers::tapes(studySet); });
  container.lazyPut<HyperLinkController>([studySet]() -> std::shared_ptr<HyperLinkController> {
    auto store = std::make_shared<HyperLinkControllerImpl>(studySet);
    // Called inside the factory so that the store is initialised before its first user receives
    // it; the container sees only the interface type.
    store->onInit();
    return store;
  });
  container.lazyPut<RulerController>([]() -> std::shared_ptr<RulerController> {
    return std::make_shared<RulerControllerImpl>();
  });
  // Neither this maker nor the ruler's takes the study set, so nothing is captured and the plain
  // function is enough.
  container.lazyPut<LaserPointerController>(&StudySetControllerMakers::laserPointer);
  // The commands of the manager change cards through the store, so the
  // store comes first and goes first.
  container.lazyPut<PdfCardController>([studySet] { return StudySetControllerMakers::cards(studySet); });
  container.lazyPut<BeautifiedHandwritingController>(
      [studySet] { return StudySetControllerMakers::beautifiedHandwriting(studySet); });
  // The recognition service is separate from the handwriting store above and is made without a
  // study set. It is created only if something asks for recognition.
  container.lazyPut<BeautifiedHandwritingRecognitionService>(
      []() -> std::shared_ptr<BeautifiedHandwritingRecognitionService> {
        return std::make_shared<BeautifiedHandwritingRecognitionServiceImpl>();
      });
  // The manager of an earlier opening was removed at the start, so commands recorded for another
  // study set do not carry over into this one.
  container.lazyPut<CommandManager>([] { return std::make_shared<CommandManager>(); });
  // The maps show cards, so the card store outlives them.
  container.lazyPut<MindMapController>([studySet] { return StudySetControllerMakers::mindMaps(studySet); });
  container.lazyPut<DocumentLayerController>([studySet] { return StudySetControllerMakers::layers(studySet); });
  // The whole route is copied because its arguments are read only when the document controller is
  // first made. They may name the document to open first; otherwise the maker gets no initial
  // document.
  container.lazyPut<DocumentController>(
      [studySet, route] { return StudySetControllerMakers::document(studySet, initialDocumentOf(route.arguments)); });
  container.lazyPut<DocumentZoomOverlayController>([] { return std::make_shared<DocumentZoomOverlayController>(); });
  container.lazyPut<DocumentZoomFavoritesController>(&StudySetControllerMakers::zoomFavorites);
  container.lazyPut<MindMapZoomFavoritesController>([] {
    auto favorites = std::make_shared<MindMapZoomFavoritesController>();
    // Started by hand, as with the link store, so the favourites are initialised before they are
    // first used.
    favorites->onInit();
    return favorites;
  });
  // Not made until the page or another controller asks for it, so registering it costs no more
  // than a copy of the study set.
  container.lazyPut<StudyDetailVisualController>(
      [studySet] { return std::make_shared<StudyDetailVisualController>(studySet); });
  container.lazyPut<StudyTimerController>([] { return std::make_shared<StudyTimerController>(); });
  container.lazyPut<StudyDocumentOutlineController>(
      []() -> std::shared_ptr<StudyDocumentOutlineController> {
        return std::make_shared<StudyDocumentOutlineControllerImpl>();
      });
  container.lazyPut<StudyDocumentBookmarkController>(
      []() -> std::shared_ptr<StudyDocumentBookmarkController> {
        return std::make_shared<StudyDocumentBookmarkControllerImpl>();
      });
  // Registered well after the extraction tool's controller, which works because that tool is made
  // on demand. Nothing in this function may therefore ask the container for a controller before
  // the list is complete.
  container.lazyPut<AutoExtractStyleController>(&StudySetControllerMakers::extractStyles);
  container.lazyPut<ContinuousExtractController>([] { return std::make_shared<ContinuousExtractController>(); });
  container.lazyPut<InfiniteCanvasController>(
      [studySet] { return StudySetControllerMakers::infiniteCanvas(studySet); });
  container.lazyPut<TextSearchController>([]() -> std::shared_ptr<TextSearchController> {
    // Both lookups happen when the search is first opened, and they make the two controllers if
    // nobody has used them yet. A type that is not registered at that moment arrives as null.
    return std::make_shared<TextSearchControllerImpl>(registeredController<DocumentController>(),
                                                      registeredController<DrawObjectController>());
  });
  container.lazyPut<RealtimeBeautifyController>(&StudySetControllerMakers::realtimeBeautify);
  container.lazyPut<CardViewTabController>([] { return std::make_shared<CardViewTabController>(); });
  container.lazyPut<WebViewSearchController>([] { return std::make_shared<WebViewSearchController>(); });
  // The last registration and the first removal; its factory takes no arguments, so the study set
  // is not passed to it.
  container.lazyPut<ShortcutGestureController>(&ShortcutGestureController::fromContainer);
}

// Also runs before the first registration, when there may be nothing to remove. A type added to
// dependencies needs its line here as well, or its registration could be left over when the next
// set opens.
void StudyDetailPageBinding::clearDetailDependencies() {
  // The latest registration first: the history goes before the stores its
  // steps restore into.
  _deleteDetailDependency<ShortcutGestureController>();
  _deleteDetailDependency<WebViewSearchController>();
  _deleteDetailDependency<CardViewTabController>();
  _deleteDetailDependency<RealtimeBeautifyController>();
  // The search was given the document and draw-object controllers when it was made, so it goes
  // before both of them.
  _deleteDetailDependency<TextSearchController>();
  _deleteDetailDependency<ContinuousExtractController>();
  _deleteDetailDependency<AutoExtractStyleController>();
  _deleteDetailDependency<InfiniteCanvasController>();
  _deleteDetailDependency<StudyDocumentBookmarkController>();
  _deleteDetailDependency<StudyDocumentOutlineController>();
  _deleteDetailDependency<StudyTimerController>();
  _deleteDetailDependency<StudyDetailVisualController>();
  _deleteDetailDependency<DocumentZoomFavoritesController>();
  _deleteDetailDependency<MindMapZoomFavoritesController>();
  _deleteDetailDependency<DocumentZoomOverlayController>();
  // Goes after the search and the zoom overlay, which were registered later, and before the stores
  // that were registered earlier.
  _deleteDetailDependency<DocumentController>();
  // Must stay above the card store's line: the maps show cards, so they have to be gone while the
  // cards still exist.
  _deleteDetailDependency<MindMapController>();
  _deleteDetailDependency<PdfCardController>();
  _deleteDetailDependency<CommandManager>();
  _deleteDetailDependency<BeautifiedHandwritingRecognitionService>();
  _deleteDetailDependency<BeautifiedHandwritingController>();
  _deleteDetailDependency<DocumentLayerController>();
  _deleteDetailDependency<LassoController>();
  _deleteDetailDependency<LaserPointerController>();
  _deleteDetailDependency<RulerController>();
  _deleteDetailDependency<HyperLinkController>();
  _deleteDetailDependency<TapeController>();
  // The factory and the tool controller go before the layout and drawing controllers, which were
  // registered ahead of them.
  _deleteDetailDependency<PageToolFactory>();
  _deleteDetailDependency<PdfToolController>();
  _deleteDetailDependency<PdfLayoutController>();
  _deleteDetailDependency<DrawObjectController>();
  // The first registration is the last to go, so the controllers removed above could still reach
  // it while they shut down.
  _deleteDetailDependency<DrawController>();
}
