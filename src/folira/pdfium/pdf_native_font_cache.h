#pragma once

#include "folira/pdfium/pdf_native_arena.h"
#include "folira/pdfium/pdfium_api.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The fonts loaded into the document during one save, by font key: a font
// file is embedded once however many runs use it, and the bytes of later
// runs with a known key are never read.
class PdfNativeFontCache {
 public:
  explicit PdfNativeFontCache(const pdfium::Api& api) : _api(api) {}
  PdfNativeFontCache(const PdfNativeFontCache&) = delete;
  PdfNativeFontCache& operator=(const PdfNativeFontCache&) = delete;
  ~PdfNativeFontCache() { closeAll(); }

  // Loads `bytes` as a TrueType CID font on the first use of `key`; raises
  // PdfException "FPDFText_LoadFont failed.".
  pdfium::Font* font(PdfNativeArena& arena, pdfium::Document* document, const QString& key,
                     const QByteArray& bytes);
  qsizetype count() const { return _fonts.size(); }
  void closeAll();

 private:
  const pdfium::Api& _api;
  QHash<QString, pdfium::Font*> _fonts;
};
