#pragma once

#include <QHttpPart>
#include <QString>

class QHttpMultiPart;

// Appends a form part "name" holding the file's bytes, sent under its base
// name and read from disk as the request goes. The file is owned by the
// form; false, appending nothing, when it cannot be opened.
bool appendFilePart(QHttpMultiPart& form, const QString& name, const QString& path,
                    const QString& mimeType = QStringLiteral("application/octet-stream"));
