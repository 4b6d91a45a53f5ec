#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to the file at once as a whole, replacing it and making
// its folder when needed. Raises std::runtime_error when that fails.
void replaceFileBytes(const QString& path, const QByteArray& bytes);
