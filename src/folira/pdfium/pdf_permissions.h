#pragma once

// The permission bits PDFium reports for a document that has a security
// handler. Text may be selected when the bit of value 4 is set.
struct PdfPermissions {
  unsigned long permissions = 0;

  bool operator==(const PdfPermissions& other) const = default;
};
