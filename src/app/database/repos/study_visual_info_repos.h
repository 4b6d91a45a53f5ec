#pragma once

#include "database/models/study_visual_info.h"
#include "database/repos/per_study_set_repos.h"

// The workspace views of each study set; local to this device.
class StudyVisualInfoRepos : public PerStudySetRepos<StudyVisualInfo> {
 public:
  StudyVisualInfoRepos() : PerStudySetRepos(QStringLiteral("StudyVisualInfos")) {}
};
