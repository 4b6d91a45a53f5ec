#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

// Deletes the page PDFs and pictures of a study set that remote changes
// left without a row pointing at them, unless an undoable page edit still
// needs them or a remote apply of the study set is running. It remembers
// for the whole run which files remote applies touched (the candidates)
// and how many applies run per study set; the clean-up tests every
// candidate again each time and removes the blob-cache entries of what it
// deletes.
class DownloadedPageResourceCleanupService {
 public:
  static void beginApply(const QString& studySetId);
  static void endApply(const QString& studySetId);
  static bool isApplying(const QString& studySetId);
  // Paths as rows store them: relative to the study-set folder or absolute.
  static void recordPageResources(const QString& studySetId, const QStringList& paths);
  static void recordImageResources(const QString& studySetId, const QStringList& paths);

  // protectedPaths are absolute and normalised. Raises file-system and
  // database errors; what was deleted before stays deleted.
  static QCoro::Task<void> cleanupAsync(QString studySetId, QSet<QString> protectedPaths);
  // Closes a PDF the open study set may hold, after the frame being drawn.
  static QCoro::Task<void> releasePdfBeforeDeleteAsync(QString studySetId, QString path);
  // Every file a row of the study set names, inside its folder: documents
  // and their covers, page files, extract pictures, picture objects and
  // review pictures.
  static QCoro::Task<QSet<QString>> referencedPathsAsync(QString studySetId, QString folder);

 private:
  // Until the open window has drawn its next frame, at most bound.
  static QCoro::Task<void> _waitForFrameAsync(std::chrono::milliseconds bound);
  static QCoro::Task<QStringList> _deletionListAsync(const QString& studySetId, const QString& folder);
};
