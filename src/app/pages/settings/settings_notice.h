#pragma once

#include <QString>

enum class SettingsNoticeKind { success, warning, error };

// The one way the settings screens tell the user something in passing.
void showSettingsNotice(SettingsNoticeKind kind, const QString& message);
