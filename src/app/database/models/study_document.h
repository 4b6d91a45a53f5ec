#pragma once

#include "database/models/document_page_margin.h"
#include "database/models/document_type.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <optional>

// A document of a study set: a PDF file in the set's folder or an infinite
// canvas, keyed by the set and its filePathName.
struct StudyDocument {
  QString studysetId;
  // A PDF document's file inside the study set's folder; for a canvas its
  // name followed by ".canvas", with no file behind it. Also its canvas scope.
  QString filePathName;
  QString aliasName;
  DocumentType type;
  std::optional<QString> coverPathName = std::nullopt;
  QDateTime creationTime;
  // Empty, or the JSON array of the 16 numbers of the saved view matrix.
  QString position;
  qint64 kuotuLeft;
  qint64 kuotuRight;
  qint64 kuotuTop = 0;
  qint64 kuotuBottom = 0;
  // Page keys in display order; nothing while no order was stored.
  std::optional<QStringList> pageOrder = std::nullopt;
  DocumentPageMargins pageMargins = {};
  // 1: the matrix in position is for millimetre coordinates. Not part of the
  // map form.
  qint64 canvasCoordinateUnitVersion = 1;

  struct Changes {
    std::optional<QString> aliasName;
    std::optional<qint64> kuotuLeft;
    std::optional<qint64> kuotuRight;
    std::optional<qint64> kuotuTop;
    std::optional<qint64> kuotuBottom;
    std::optional<DocumentPageMargins> pageMargins;
  };

  tk::Json toMap() const;
  static StudyDocument fromMap(const tk::Json& map);
  StudyDocument copyWith(const Changes& changes) const;

  // The page's own margin, or kuotuTop and kuotuBottom.
  DocumentPageMargin marginForPage(const QString& pageKey) const;
  // The PDF file inside the study set's folder, or nothing for a canvas or
  // a name that leads out of the folder.
  QCoro::Task<std::optional<QString>> pdfFileAsync() const;
};
