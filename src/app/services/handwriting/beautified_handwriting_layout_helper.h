#pragma once

#include <QString>
#include <QStringList>

// How beautified glyphs are set.
namespace BeautifiedHandwritingLayoutHelper {

// The families a glyph of the beautify font falls back to for characters
// the font lacks.
QStringList resolveFontFallbacks(const QString& family);

}  // namespace BeautifiedHandwritingLayoutHelper
