#pragma once

#include <QString>

// The kind of a study document, stored by index.
enum class DocumentType { pdf, infiniteCanvas };

inline constexpr int documentTypeCount = 2;

// The value's name alone ("pdf").
QString documentTypeName(DocumentType type);
// "DocumentType.pdf".
QString toString(DocumentType type);
