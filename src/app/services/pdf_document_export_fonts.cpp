/*
 * Maps a font family to its bundled export file and loads the bytes through a map the caller
 * passes in, so an asset already in it is not read again.
 */
#include "services/pdf_document_export_service.h"

#include "folira/canvas_text_editor/text_font_families.h"
#include "theme/app_fonts.h"

#include <stdexcept>

QString PdfDocumentExportService::_resolveExportFontAssetPath(const QString& fontFamily) {
  return QLatin1String(resolveTextFontFamily(fontFamily).exportFile);
}

QCoro::Task<QByteArray> PdfDocumentExportService::_loadExportFontAsync(QString assetPath, std::shared_ptr<FontMap> fonts) {
  if (const auto found = fonts->find(assetPath); found != fonts->end()) co_return found->second;
  const QByteArray bytes = AppFonts::bundledFontBytes(assetPath);
  // Thrown before the map is filled, so no empty font is cached.
  if (bytes.isEmpty()) throw std::runtime_error(("字体加载失败：" + assetPath).toStdString());
  fonts->emplace(assetPath, bytes);
  co_return bytes;
}
