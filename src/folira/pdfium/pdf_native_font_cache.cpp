/*
 * Loads a font on the first request for its key and returns the same handle afterwards, until
 * closeAll.
 */
#include "folira/pdfium/pdf_native_font_cache.h"

#include "folira/pdfium/pdf_exception.h"

pdfium::Font* PdfNativeFontCache::font(PdfNativeArena& arena, pdfium::Document* document,
                                       const QString& key, const QByteArray& bytes) {
  // A missing key yields null from QHash, which falls through to loading.
  if (pdfium::Font* known = _fonts.value(key)) return known;
  const std::span<unsigned char> copy = arena.copy(bytes);
  pdfium::Font* loaded = _api.FPDFText_LoadFont(document, copy.data(), unsigned(copy.size()),
                                                pdfium::fontTypeTrueType, 1);
  // Nothing is stored on failure, so a later request tries again.
  if (!loaded) throw PdfException(QStringLiteral("FPDFText_LoadFont failed."));
  _fonts.insert(key, loaded);
  return loaded;
}

void PdfNativeFontCache::closeAll() {
  for (pdfium::Font* font : std::as_const(_fonts)) _api.FPDFFont_Close(font);
  // Emptied so that the destructor's call does not close the same fonts twice.
  _fonts.clear();
}
