#pragma once

#include <QString>

// This device's binding to a study set's cloud copy, as the server reports
// it.
enum class CloudStudySetBindingStatus { none, enabled, paused, disabled };

// none for a name it does not know.
CloudStudySetBindingStatus cloudStudySetBindingStatusFromName(const QString& name);
QString cloudStudySetBindingStatusName(CloudStudySetBindingStatus status);
