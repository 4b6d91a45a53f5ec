#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The typed forms of a palette colour: the hex text of its red, green and
// blue channels ("FF8800") and the opacity text of its alpha ("50%").
QString paletteHexText(const QColor& color);
QString paletteOpacityText(const QColor& color);

// An opaque colour from a trimmed text of an optional "#" and 3, 6 or 8 hex
// digits; of 8 digits the first two (alpha) are ignored, 3 digits are
// doubled. Anything else is no colour.
std::optional<QColor> parsePaletteHexColor(const QString& text);
// The number of a trimmed text with every "%" removed, or none.
std::optional<double> parsePalettePercent(const QString& text);
// The alpha (0..255) of a percentage, clamped to 0..100.
int paletteAlphaOfPercent(double percent);

// The colour that confirming a picker yields: the typed hex colour with the
// current colour's alpha (the current colour when the text is not one),
// then the typed percentage's alpha when it is a number.
QColor resolvePaletteColorInput(const QColor& current, const QString& hexText, const QString& percentText);
