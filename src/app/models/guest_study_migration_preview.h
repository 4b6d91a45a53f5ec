#pragma once

#include <QtGlobal>

// What signing in would move from the guest: its study sets (trashed ones
// included) and their documents.
struct GuestStudyMigrationPreview {
  qint64 studySetCount = 0;
  qint64 documentCount = 0;
};
