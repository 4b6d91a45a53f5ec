#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class StudyController;

// A study set that still shows the default cover gets the first page of a
// PDF added to it as its picture, rendered from the file itself.
class PdfFirstPageCover {
 public:
  // Pixels per PDF point: 1024 over the longer side, at most 0.5; 0.5 for a
  // side that is no finite positive number.
  static double renderScale(double width, double height);
  // PNG bytes of the first page; none when the file cannot be opened or has
  // no page.
  static QCoro::Task<std::optional<QByteArray>> renderAsync(QString pdfFile);
  // True when the set had the default cover and now has the page as its
  // cover; a set with a cover of its own keeps it.
  static QCoro::Task<bool> applyIfDefaultAsync(std::shared_ptr<StudyController> studies, QString studySetId,
                                               QString pdfFile);

 private:
  static QCoro::Task<bool> _usesDefaultCoverAsync(StudyController& studies, const QString& studySetId);
};
