/*
 * Registers factories that build a fresh exporter or importer for a passphrase. The importer comes
 * as a shared pointer because ImportManager::importProject calls shared_from_this, which needs a
 * shared owner; the exporter has a single owner.
 */
#include "import_export/import_export_makers.h"

#include "import_export/export_manager_impl.h"
#include "import_export/import_manager.h"
#include "toolkit/di/container.h"

void ImportExportMakers::registerAll() {
  auto& container = tk::Container::instance();
  container.put(std::make_shared<ExportManager::Maker>(ExportManager::Maker{
                    [](const QString& passphrase) { return std::make_unique<ExportManagerImpl>(passphrase); }}),
                true);
  container.put(std::make_shared<StudySetPackageImporter::Maker>(StudySetPackageImporter::Maker{
                    [](const QString& passphrase) { return std::make_shared<ImportManager>(passphrase); }}),
                true);
}
