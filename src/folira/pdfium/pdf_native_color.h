#pragma once

// The channels PDFium takes for fill and stroke colours, from an ARGB
// integer (red bits 16..23, green 8..15, blue 0..7, alpha 24..31).
struct PdfNativeColor {
  unsigned int red = 0;
  unsigned int green = 0;
  unsigned int blue = 0;
  unsigned int alpha = 0;

  // The colour with its own alpha.
  static PdfNativeColor fromArgb(int argb);
  // Alpha becomes clamp(alpha) × clamp(opacity) ÷ 255, rounded half away
  // from zero; both are clamped to 0..255.
  static PdfNativeColor fromArgb(int argb, int opacity);
};
