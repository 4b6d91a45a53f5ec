#pragma once

#include <QByteArray>

// A number as the PDF engine spells it in the content it generates: the
// float's value in 8 or 9 significant digits (as many as a float holds),
// without exponent, trailing zeros or a leading zero (".5"), "0" for zero
// and for values that are not finite. Content written in the same spelling
// is read back to the same values by any renderer, so it draws what the
// engine's own content draws.
void appendPdfContentNumber(QByteArray& out, float value);
// The longest spelling: a sign, a point, 45 zeros and nine digits.
constexpr int kPdfContentNumberMaxLength = 56;
// The same spelling written at `out`, which has room for
// kPdfContentNumberMaxLength characters, some of which past the returned
// end may be written over; the end of what was written.
char* writePdfContentNumber(char* out, float value);
