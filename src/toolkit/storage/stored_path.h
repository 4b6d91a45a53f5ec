#pragma once

#include <QString>

#include <optional>

namespace tk {

// Paths kept in rows, packages and payloads are relative to their study-set
// folder. Anything that came from outside could name any file of the user, so
// every such path is resolved here and refused when it leaves the folder.
class StoredPath {
 public:
  // The absolute local path that `stored` names inside `folder`, or nothing
  // when `stored` is empty, absolute (also a Windows drive or a UNC path),
  // climbs out of the folder with "..", or leads out of it through a
  // symbolic link (a dangling link is refused too). Backslashes count as
  // separators. The folder need not exist.
  static std::optional<QString> resolve(const QString& folder, const QString& stored);

  // The stored form ("a/b.pdf") of a local file inside `folder`, or nothing
  // when the file is not inside it.
  static std::optional<QString> toStored(const QString& folder, const QString& localPath);
};

}  // namespace tk
