/*
 * Packs a document's filePathName into mime data as UTF-8 under one format and reads it back,
 * giving none for other data.
 */
#include "pages/study/study_document_drag.h"

#include <QMimeData>

namespace StudyDocumentDrag {

QMimeData* mimeDataFor(const StudyDocument& document) {
  auto* data = new QMimeData;
  data->setData(mimeType, document.filePathName.toUtf8());
  return data;
}

std::optional<QString> filePathNameOf(const QMimeData& data) {
  if (!data.hasFormat(mimeType)) return std::nullopt;
  return QString::fromUtf8(data.data(mimeType));
}

}  // namespace StudyDocumentDrag
