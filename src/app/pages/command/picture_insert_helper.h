#pragma once

#include "database/models/study_set.h"
#include "database/models/text_or_picture_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class CommandManager;

// Writes an image into the study set's folder under a new name and adds its
// picture object through the command manager, so the addition can be
// undone. Whatever the source (picture tool, screenshot, paste), the file
// lies directly in the set's folder; a file written for an addition that
// failed is removed again.
class PictureInsertHelper {
 public:
  static constexpr double defaultWidthPoints = 100;

  struct Target {
    // The document key, or a canvas scope key.
    QString filePathName;
    QString layerId;
    // The picture's centre: default page points, or canvas millimetres.
    QPointF point;
    qint64 pageNumber = 1;
    EPositionType positionType = EPositionType::pdfPage;
    double targetWidthPoints = defaultWidthPoints;
  };

  struct Bytes {
    QByteArray data;
    // Kept as given (screenshots, pastes); otherwise a JPEG, or a PNG when
    // the image has transparency, is written.
    bool keepBytes = false;
    // Used with keepBytes when not blank; else the image's own kind decides.
    QString preferredExtension;
  };

  // The new record, or none: no image, a zero size, a name already taken, a
  // write or the command failed.
  static QCoro::Task<std::optional<TextOrPictureInfo>> insertImageBytesAsync(std::shared_ptr<CommandManager> commands,
                                                                            StudySet studySet, Bytes bytes,
                                                                            Target target);
  // Reads the file first; its bytes are never kept as they are.
  static QCoro::Task<std::optional<TextOrPictureInfo>> insertImageFileAsync(std::shared_ptr<CommandManager> commands,
                                                                           StudySet studySet, QString imageFile,
                                                                           Target target);

  struct FileContent {
    QByteArray bytes;
    // With its leading dot.
    QString extension;
  };
  // What is written for an image of that format (as the image reader names
  // it): the bytes as given, or re-encoded; none when they cannot be
  // decoded.
  static std::optional<FileContent> fileContent(const QByteArray& format, const Bytes& bytes);
};
