#pragma once

#include "database/models/study_document.h"

#include <optional>

// The open study set's document with that key, as the document controller
// lists it; none without a registered controller.
std::optional<StudyDocument> listedStudyDocument(const QString& filePathName);
