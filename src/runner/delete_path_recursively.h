#pragma once

#include <QString>

// Deletes a file, a link or a directory tree. A link is removed, never
// followed; a directory whose permissions keep its entries is opened up for
// the owner first. Goes on past an entry it cannot delete and then answers
// false; a path that does not exist counts as deleted.
bool DeletePathRecursively(const QString& path);
