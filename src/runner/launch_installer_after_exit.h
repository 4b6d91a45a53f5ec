#pragma once

#include <QString>

// Starts a detached waiter that runs the installer once the process `pid`
// has ended. Only a regular, user-executable file directly inside the
// update download folder is handed off, since anything else could be a file
// the download never verified. The path travels as an argument of a fixed
// script, so no character in it can change what runs. False when the file is
// refused or the waiter cannot be started.
bool launchInstallerAfterExit(const QString& path, qint64 pid);
