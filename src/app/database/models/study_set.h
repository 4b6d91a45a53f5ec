#pragma once

#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <optional>

// A notebook: it owns documents, mind maps, cards, review data and a folder
// of its own under the data directory.
struct StudySet {
  // The owner of sets made while nobody was signed in.
  static inline const QString guestOwnerId = QStringLiteral("guest_local");

  QString id;
  QString name;
  // Kept for the row and its payloads only. Files are always found through
  // directoryAsync, which derives the folder from the validated id: a
  // stored or received path never names a folder to read, write or delete.
  QString dir;
  QString ownerAccountId = {};
  // "assets/…" names a built-in picture; anything else a file inside the
  // set's folder.
  std::optional<QString> coverPath = std::nullopt;
  std::optional<QString> description = std::nullopt;
  QStringList tags = {};
  bool isProtected = false;
  std::optional<QString> passwordSalt = std::nullopt;
  std::optional<QString> passwordHash = std::nullopt;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastOpenTime = QDateTime::currentDateTime();
  std::optional<QDateTime> trashedAt = std::nullopt;

  struct Changes {
    std::optional<QString> name;
    std::optional<QString> dir;
    std::optional<QString> ownerAccountId;
    std::optional<QString> coverPath;
    std::optional<QStringList> tags;
    std::optional<bool> isProtected;
    std::optional<QString> passwordSalt;
    std::optional<QString> passwordHash;
    std::optional<QDateTime> lastOpenTime;
    std::optional<QDateTime> trashedAt;
    bool clearCoverPath = false;
    bool clearProtection = false;
    bool clearTrashedAt = false;
  };

  tk::Json toMap() const;
  static StudySet fromMap(const tk::Json& map);
  // id, description and creationTime always stay.
  StudySet copyWith(const Changes& changes) const;

  // The set's folder, from its id; raises std::invalid_argument when the id
  // is no UUID.
  QCoro::Task<QString> directoryAsync() const;
  // The cover file inside the set's folder, or nothing: no cover, a
  // built-in picture, or a path that leaves the folder.
  QCoro::Task<std::optional<QString>> coverFileAsync() const;
  bool hasBuiltInCover() const;

  bool operator==(const StudySet&) const = default;
};
