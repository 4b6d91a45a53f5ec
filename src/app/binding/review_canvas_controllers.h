#pragma once

#include "database/models/study_set.h"

// The workspace controllers that the canvas blocks and canvas documents of
// the review previews draw with. Each is registered, to be made on first
// use, only when its type is not registered yet, so a workspace open below
// the session keeps its own. Call it inside the session route's scope: what
// it registers goes with that route.
namespace ReviewCanvasControllers {

void registerAbsent(const StudySet& studySet);

}  // namespace ReviewCanvasControllers
