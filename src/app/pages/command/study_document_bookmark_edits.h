#pragma once

#include "database/models/study_document_bookmark.h"

#include <QCoroTask>

// The two edits that adding and deleting a bookmark do and undo; false
// without a registered bookmark controller.
QCoro::Task<bool> insertStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark);
QCoro::Task<bool> deleteStudyDocumentBookmarkAsync(QString bookmarkId);
