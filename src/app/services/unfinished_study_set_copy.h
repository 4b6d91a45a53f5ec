#pragma once

#include <QString>

#include <optional>

// The folder a duplication copies a study set's files into before its rows
// commit: beside the set folders, named by the new set's id and a suffix no
// set folder has, so that a start after a kill tells it apart. The rows
// commit before the copy moves into place, so a copy whose set row exists
// holds the whole copy and belongs in place, and one without a row is
// debris. A copy this process is still making is held, and nothing else
// touches it meanwhile.
class UnfinishedStudySetCopy {
 public:
  static inline const QString suffix = QStringLiteral(".duplicating");

  // The copy's folder for the set folder it becomes.
  static QString pathFor(const QString& studySetFolder);
  // The id of the set an unfinished copy's folder name becomes; none for
  // any other name.
  static std::optional<QString> studySetIdOf(const QString& folderName);

  // Marks the copy of the set with this id as being made by this process
  // while it lives. Made and dropped on the event loop, where the clean-up
  // asks.
  class Hold {
   public:
    explicit Hold(QString studySetId);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    QString _studySetId;
  };
  static bool isHeld(const QString& studySetId);

  // Puts the copy in the set's place. A folder already there (the library
  // makes one for every set it lists) keeps what it holds, and the copy
  // fills in the rest. Links are never followed. Raises
  // std::filesystem::filesystem_error.
  static void moveIntoPlace(const QString& copy, const QString& studySetFolder);
};
