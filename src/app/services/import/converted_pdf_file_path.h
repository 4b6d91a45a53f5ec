#pragma once

#include <QString>

// Where a converted PDF is written: a fresh file in a folder of this
// process alone (mode 0700, removed when the process ends), never a
// predictable name in the shared temporary directory. The name is
// "converted_", the time in microseconds, "_" and the PDF's name, its stem
// shortened with a hash so that it fits 255 bytes. Empty when the folder
// cannot be made.
QString convertedPdfFilePath(const QString& pdfName);
