#pragma once

// A point of a page object in the top-down page space (points), with the
// pen pressure it was drawn with (nominally 0..1; outline points carry 1).
struct PdfNativePoint {
  double x = 0;
  double y = 0;
  double pressure = 1;
};
