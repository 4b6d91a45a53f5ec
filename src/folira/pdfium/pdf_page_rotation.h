#pragma once

#include <QString>

// By index, which equals PDFium's page rotation number.
enum class PdfPageRotation { none, clockwise90, clockwise180, clockwise270 };

// Raises std::out_of_range for a number outside 0 to 3.
PdfPageRotation pdfPageRotationFromIndex(int index);
QString toString(PdfPageRotation rotation);
