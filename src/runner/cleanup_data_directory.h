#pragma once

#include <QString>

#include <optional>

// The uninstaller's clean-up: the data directory by the application's own
// rule for an executable in executableDirectory; nothing when neither the
// setting nor the executable's place is known.
std::optional<QString> ResolveDataDirectory(const QString& executableDirectory);

// Deletes what the application keeps in the data directory (the database
// and the copies made before its upgrades, the study sets, the sync staging
// area, the web view's data, the avatars and the crash marker), then the
// directory itself when nothing else is left in it. Other files stay: the
// setting is the user's to change, so it may name any folder. Refuses the
// root and the home directory. A directory that does not exist counts as
// cleaned. A link in its place is followed to the folder it names, which is
// cleaned the same way, and removed once that folder is gone; links inside
// are removed, never followed.
bool CleanupDataDirectory(const std::optional<QString>& dataDirectory);
