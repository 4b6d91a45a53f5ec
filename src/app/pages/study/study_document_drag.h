#pragma once

#include "database/models/study_document.h"

#include <QString>

#include <optional>

class QMimeData;

// A study document carried by a drag from the tab strip to the document
// pane: only its key travels, the pane looks the document up again.
namespace StudyDocumentDrag {

inline const QString mimeType = QStringLiteral("application/x-vorazo-study-document");

QMimeData* mimeDataFor(const StudyDocument& document);
std::optional<QString> filePathNameOf(const QMimeData& data);

}  // namespace StudyDocumentDrag
