#pragma once

#include <QString>

// The suffix a picture file of ours is written with: the given one (of a
// name, or bare, with or without its dot) when it is a picture suffix we
// write, else ".jpg". Always with its dot, in lower case.
QString writablePictureSuffix(const QString& nameOrSuffix);
