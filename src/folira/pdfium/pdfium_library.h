#pragma once

#include "folira/pdfium/pdfium_api.h"

#include <QString>

// The PDFium shared library, loaded once per process from an absolute path:
// the path chosen at build time, or VORAZO_PDFIUM_LIBRARY from the
// environment. It is never found by a library search.
class PdfiumLibrary {
 public:
  // Loads the library and binds every call on first use; raises
  // PdfException when the file or one of the calls is missing.
  static const pdfium::Api& api();
  // Initialises PDFium once for the process, with `Folira::fontPaths` as
  // extra font directories.
  static void init();
  static QString path();
};
