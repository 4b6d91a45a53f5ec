/*
 * Gives a document type its bare name and its qualified one, the second built on the first.
 */
#include "database/models/document_type.h"

QString documentTypeName(DocumentType type) {
  // Whatever is not pdf gets the second name, so a further type needs its own branch.
  return type == DocumentType::pdf ? QStringLiteral("pdf") : QStringLiteral("infiniteCanvas");
}

QString toString(DocumentType type) { return QStringLiteral("DocumentType.") + documentTypeName(type); }
