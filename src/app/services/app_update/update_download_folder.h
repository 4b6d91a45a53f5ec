#pragma once

#include <QString>

// The folder "vorazo_updates" directly under the temporary directory, where
// installers are downloaded. It is the user's alone (mode 0700): a folder of
// that name that is a link or belongs to someone else is refused, since its
// owner could swap the installer between its check and its start.
class UpdateDownloadFolder {
 public:
  // Creates it when missing; raises AppUpdateInstallException when it
  // cannot be used.
  static QString ensure();
};
