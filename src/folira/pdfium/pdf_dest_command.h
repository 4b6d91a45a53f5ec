#pragma once

#include <QString>

// By index, which equals PDFium's view-mode number.
enum class PdfDestCommand { unknown, xyz, fit, fitH, fitV, fitR, fitB, fitBH, fitBV };

// Raises std::out_of_range for a view mode above 8.
PdfDestCommand pdfDestCommandFromIndex(int index);
QString toString(PdfDestCommand command);
