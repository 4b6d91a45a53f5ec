#pragma once

#include <QString>

// The shortest decimal text that reads back as the same double; integral
// values keep a ".0" so that 1 and 1.0 never name the same cache entry.
QString numberText(double value);
