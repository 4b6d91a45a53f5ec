#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Removes what kills of earlier runs left in the study-sets folder, once
// per start and without being awaited: the unfinished copies of
// duplications (put in place instead when their rows committed), and page
// files in the set folders that no row names, which a page edit leaves
// when a kill stops it between its rows and its files. What belongs to
// this run is left alone: copies this process is making, files changed
// since the clean-up started, files undo steps still need, and the set
// open in the workspace or taking remote changes.
class StudySetFolderDebrisCleanup {
 public:
  // The files that undo steps of this run still need in a study set,
  // absolute and normalised.
  using ProtectedPaths = std::function<QSet<QString>(const QString& studySetId)>;

  // Never raises; what cannot be cleaned now is cleaned at the next start.
  static QCoro::Task<void> cleanupOnStartupAsync(ProtectedPaths protectedPaths);

  // The unfinished copy of the set with this id: into the set's place when
  // the set's row exists, else removed; left alone while held. Raises
  // file-system and database errors.
  static QCoro::Task<void> _settleUnfinishedCopyAsync(QString copy, QString studySetId);
  // Deletes the page files of one set folder that no row names and nothing
  // protects. Raises database errors.
  static QCoro::Task<void> _removeOrphanPageFilesAsync(QString studySetId, QDateTime startedAt,
                                                      ProtectedPaths protectedPaths);
  // The files of a set folder where the application puts page files,
  // changed before startedAt, absolute and normalised: those named as an
  // added page's file ("<uuid>.pdf" or "<uuid>.jpg") directly in the
  // folder, and every file of the synced pages' folder. Links are never
  // followed.
  static QStringList _pageFilesIn(const QString& folder, const QDateTime& startedAt);
};
