#pragma once

#include <QString>

// Copies the file `from` to `to` through a temporary file beside `to` that
// replaces it only once it is complete: when the copy fails, an earlier file
// at `to` stays as it was and nothing partial is left. Raises
// std::runtime_error with the reason.
void replaceFileWithCopy(const QString& from, const QString& to);
