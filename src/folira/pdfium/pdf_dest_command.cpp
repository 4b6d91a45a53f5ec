/*
 * Turns PDFium's view-mode number into the enum and the enum into text. The text rests on kNames
 * following the enum's order: index 3 gives fitH in both.
 */
#include "folira/pdfium/pdf_dest_command.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {
constexpr std::array<const char*, 9> kNames = {"unknown", "xyz",  "fit",   "fitH", "fitV",
                                               "fitR",    "fitB", "fitBH", "fitBV"};
}

PdfDestCommand pdfDestCommandFromIndex(int index) {
  if (index < 0 || index >= int(kNames.size()))
    throw std::out_of_range("destination view mode " + std::to_string(index) + " is not in 0..8");
  return PdfDestCommand(index);
}

QString toString(PdfDestCommand command) {
  return QStringLiteral("PdfDestCommand.") + QLatin1String(kNames[size_t(command)]);
}
