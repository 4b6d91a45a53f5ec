#pragma once

#include "database/models/ex_page_type.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

// A page inserted among the pages of a PDF document: a picture, a blank page
// or a copy of one of the document's own pages. Its key in the document's
// page order is "ex:" followed by its id.
struct ExPage {
  QString id;
  QString studySetId;
  QString filePathName;
  // 1-based position in the page order at which the page was inserted.
  qint64 pageNumber;
  ExPageType type;
  // A picture page's image inside the study set's folder.
  std::optional<QString> picturePath;
  // A copied page's 1-based page number in the document's PDF, as text.
  std::optional<QString> map = std::nullopt;
  qint64 width;
  qint64 height;
  QDateTime creationTime = QDateTime::currentDateTime();

  tk::Json toMap() const;
  static ExPage fromMap(const tk::Json& map);

  std::optional<qint64> sourcePdfPageNumber() const;
  // The picture file inside the study set's folder, or nothing: no picture,
  // or a path that leads out of the folder.
  QCoro::Task<std::optional<QString>> pictureFileAsync() const;
};
