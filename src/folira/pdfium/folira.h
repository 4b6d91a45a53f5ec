#pragma once

#include <QStringList>

// Process-wide settings of the PDF package.
struct Folira {
  // Extra font directories for PDFium, read once when PDFium is initialised;
  // empty unless the application adds some.
  static QStringList fontPaths;
};
