#pragma once

#include <QString>

// Tells the user, in the active window, that a page edit was saved but the
// views could not follow; without a window only a log line is written.
void showPageEditRefreshFailureNotice(const QString& diagnosticId);
