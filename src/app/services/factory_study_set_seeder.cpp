/*
 * Imports the packaged sample study set when local storage says that this is still pending. A run
 * reads the package and its manifest, accepts a study set already stored under the manifest's
 * project id, and otherwise writes the package to a temporary folder for the registered importer.
 * The flag is marked completed only once a set was found or imported, so a failed run is repeated
 * by a later call. Callers that arrive during a run await the same shared task.
 */
#include "services/factory_study_set_seeder.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "services/study_set_package_importer.h"
#include "toolkit/archive/zip_reader.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"
#include "base/format_error.h"
#include "utils/package_passphrase.h"
#include "base/stack_trace.h"

namespace {

constexpr qint64 kSupportedFormatVersion = 2;

QByteArray loadAsset(const QString& path) {
  QFile asset(path);
  if (!asset.open(QIODevice::ReadOnly)) throw std::runtime_error("缺少出厂默认学习集资源 " + path.toStdString());
  return asset.readAll();
}

}  // namespace

QString FactoryStudySetSeeder::_readManifestProjectId(const QByteArray& package) {
  // The whole entry name is compared, so a manifest.json inside a subfolder of the package does
  // not count.
  const auto manifest = tk::ZipReader::readFirstEntry(package, [](const QString& name) {
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')) == QStringLiteral("manifest.json");
  });
  if (!manifest) throw FormatError(QStringLiteral("学习集导出包缺少 manifest.json"));
  const tk::Json map =
      tk::json::parse(std::string_view(manifest->constData(), static_cast<std::size_t>(manifest->size())));
  // The order of the tests matters: value() needs an object, and at() is reached only once the
  // version is known to be an integer. Version 2 and lower numbers pass, 3 is refused.
  const bool supported = map.is_object() && map.value("format", tk::Json()) == "vorazo_study_set" &&
                         map.value("format_version", tk::Json()).is_number_integer() &&
                         map.at("format_version").get<qint64>() <= kSupportedFormatVersion;
  if (!supported) throw FormatError(QStringLiteral("不支持的学习集导出包格式或版本"));
  return tk::json::textAt(map, "project_id");
}

QCoro::Task<bool> FactoryStudySetSeeder::seedIfPendingAsync() {
  if (!_running) _running.emplace(_seedIfPendingInternalAsync());
  // The await works on a local copy, because another waiter may resume first and reset _running.
  const tk::SharedTask<bool> running = *_running;
  const bool seeded = co_await running;
  // Waiters resume one after another. The first clears the finished run; a later one may already
  // find a new, unfinished run here and must leave it in place.
  if (_running && _running->isFinished()) _running.reset();
  co_return seeded;
}

QCoro::Task<bool> FactoryStudySetSeeder::_importFromTemporaryFolderAsync(QByteArray package) {
  // A folder of our own, readable only by this user, inside the private
  // temporary directory of the feature.
  QTemporaryDir folder(co_await AppPaths::temporaryDirectoryAsync(QStringLiteral("factory_study_set_seed")) +
                       QStringLiteral("/seed-XXXXXX"));
  if (!folder.isValid()) throw std::runtime_error("无法创建临时目录: " + folder.errorString().toStdString());
  const QString file = folder.filePath(QStringLiteral("default_study_set.qv"));
  QSaveFile writer(file);
  // A short write counts as failure too. Before commit() nothing stands under the final name, so
  // the importer gets a complete file.
  if (!writer.open(QIODevice::WriteOnly) || writer.write(package) != package.size() || !writer.commit()) {
    throw std::runtime_error("写入出厂默认学习集失败");
  }
  auto& container = tk::Container::instance();
  if (!container.isRegistered<StudySetPackageImporter::Maker>()) throw std::runtime_error("没有可用的学习集导入");
  const auto importer = container.find<StudySetPackageImporter::Maker>()->make(PackagePassphrase::value());
  const bool imported = co_await importer->importProject(
      file, {.refreshStudySets = false, .showFailureMessage = false, .generateNewStudySetId = true});
  if (imported) co_await LocalStorage::markFactoryDefaultStudySetSeedCompletedAsync();
  // The import has already been recorded, so a folder that cannot be removed costs a warning and
  // leaves the result as it is. On the throwing paths above, the destructor of QTemporaryDir
  // removes the folder.
  if (!folder.remove()) qWarning().noquote() << QStringLiteral("清理出厂默认学习集临时目录失败：") + folder.path();
  co_return imported;
}

QCoro::Task<bool> FactoryStudySetSeeder::_seedIfPendingInternalAsync() {
  if (!co_await LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()) co_return false;
  std::exception_ptr failure;
  bool seeded = false;
  // A missing asset, an unusable manifest and an importer that throws all end in the log line
  // below and false. The pending check stands outside, so its exceptions reach the callers.
  try {
    const QByteArray package = loadAsset(assetPath);
    const QString projectId = _readManifestProjectId(package);
    if (co_await StudySetRepos().getAsync(projectId)) {
      co_await LocalStorage::markFactoryDefaultStudySetSeedCompletedAsync();
      seeded = true;
    } else {
      seeded = co_await _importFromTemporaryFolderAsync(package);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("出厂默认学习集导入失败：") + StackTrace::message(failure) + QLatin1Char('\n') +
                                StackTrace::current();
    co_return false;
  }
  co_return seeded;
}
