#include "services/pdf_document_export_service.h"

#include <QFile>

#include <array>
#include <stdexcept>

namespace {

struct ExportFont {
  const char* family;
  const char* assetPath;
};

constexpr std::array<ExportFont, 5> exportFonts{{
    {"NotoSansSC", "assets/fonts/NotoSansSC-Regular.otf"},
    {"HongLeiBanShuJianTi", "assets/fonts/HongLeiBanShuJianTi.ttf"},
    {"MaShanZheng", "assets/fonts/MaShanZheng-Regular.ttf"},
    {"ZCOOLKuaiLe", "assets/fonts/ZCOOLKuaiLe-Regular.ttf"},
    {"LXGWWenKaiLite", "assets/fonts/LXGWWenKaiLite-Regular.ttf"},
}};
constexpr const char* defaultFontAsset = "assets/fonts/CangErShuYuanTiW03.ttf";
// The one TrueType file bundled; families whose own file is not bundled
// are written with it.
constexpr const char* substituteFontAsset = "assets/fonts/LXGWWenKaiLite-Regular.ttf";

QString bundledFile(const QString& assetPath) {
  const QString own = QStringLiteral(":/") + assetPath;
  return QFile::exists(own) ? own : QStringLiteral(":/") + QLatin1String(substituteFontAsset);
}

}  // namespace

QString PdfDocumentExportService::_resolveExportFontAssetPath(const QString& fontFamily) {
  for (const ExportFont& font : exportFonts)
    if (fontFamily == QLatin1String(font.family)) return QLatin1String(font.assetPath);
  return QLatin1String(defaultFontAsset);
}

QCoro::Task<QByteArray> PdfDocumentExportService::_loadExportFontAsync(QString assetPath, std::shared_ptr<FontMap> fonts) {
  if (const auto found = fonts->find(assetPath); found != fonts->end()) co_return found->second;
  QFile file(bundledFile(assetPath));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("字体加载失败：" + assetPath).toStdString());
  const QByteArray bytes = file.readAll();
  fonts->emplace(assetPath, bytes);
  co_return bytes;
}
