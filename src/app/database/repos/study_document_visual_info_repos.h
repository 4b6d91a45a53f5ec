#pragma once

#include "database/models/study_document_visual_info.h"
#include "database/repos/per_study_set_repos.h"

// The document pane of each study set's workspace; local to this device.
class StudyDocumentVisualInfoRepos : public PerStudySetRepos<StudyDocumentVisualInfo> {
 public:
  StudyDocumentVisualInfoRepos() : PerStudySetRepos(QStringLiteral("StudyDocumentVisualInfos")) {}
};
