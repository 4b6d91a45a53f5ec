#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "database/models/study_set.h"

class AutoExtractStyleController;
class BeautifiedHandwritingController;
class DocumentController;
class DocumentLayerController;
class DocumentZoomFavoritesController;
class DrawObjectController;
class InfiniteCanvasController;
class LaserPointerController;
class MindMapController;
class PdfCardController;
class RealtimeBeautifyController;
class TapeController;

// The editor controllers of a study set as the workspace and the review
// previews register them: each made and started. The stores come under
// their interfaces, whose types have no start hook the container could call.
// Those that need others of the set find them in the container.
namespace StudySetControllerMakers {

std::shared_ptr<DocumentController> document(const StudySet& studySet, std::optional<QString> initialDocument);
std::shared_ptr<DocumentZoomFavoritesController> zoomFavorites();
std::shared_ptr<InfiniteCanvasController> infiniteCanvas(const StudySet& studySet);
std::shared_ptr<DrawObjectController> drawObjects(const StudySet& studySet);
std::shared_ptr<BeautifiedHandwritingController> beautifiedHandwriting(const StudySet& studySet);
std::shared_ptr<TapeController> tapes(const StudySet& studySet);
std::shared_ptr<DocumentLayerController> layers(const StudySet& studySet);
std::shared_ptr<LaserPointerController> laserPointer();
std::shared_ptr<PdfCardController> cards(const StudySet& studySet);
std::shared_ptr<MindMapController> mindMaps(const StudySet& studySet);
std::shared_ptr<AutoExtractStyleController> extractStyles();
std::shared_ptr<RealtimeBeautifyController> realtimeBeautify();

}  // namespace StudySetControllerMakers
