#pragma once

#include <QString>

// Numbers in the engine's text forms read like the rest of the system's
// diagnostics: shortest round-trip digits, integral values with ".0"
// (72.0), and "NaN", "Infinity" for the special values.
QString pdfNumberText(double value);
