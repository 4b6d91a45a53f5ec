#pragma once

#include <QString>

// The shortest decimal text that reads back as the same double; integral
// values keep a ".0" so that 1 and 1.0 never name the same cache entry.
QString numberText(double value);
// The same text added to out, for keys made of several numbers without a
// string for each.
void appendNumberText(QString& out, double value);
// Decimal digits of an integer added to out, as QString::number writes them.
void appendIntegerText(QString& out, qint64 value);
