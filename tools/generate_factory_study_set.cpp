// Writes the sample study set that a fresh installation starts with: a
// study set with its master mind map, made in a temporary data folder and
// exported with the application's own package writer and the build's
// package passphrase. From the build folder:
//   ninja generate_factory_study_set
//   tools/generate_factory_study_set <source folder>/assets/factory/default_study_set.qv
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "controllers/study_controller.h"
#include "database/db_helper.h"
#include "import_export/export_manager_impl.h"
#include "utils/package_passphrase.h"

namespace {

// Fixed, so that a second seeding finds the set it made before.
const QString kSampleId = QStringLiteral("5f0c7a3e-2b1d-4c6e-9a8f-3d2e1c0b9a87");

QCoro::Task<int> writeSampleAsync(QString output) {
  auto controller = std::make_shared<StudyController>();
  StudySet sample{.id = kSampleId,
                  .name = QStringLiteral("示例学习集"),
                  .dir = QString(),
                  .ownerAccountId = StudySet::guestOwnerId,
                  .tags = {QStringLiteral("示例")}};
  if (!co_await controller->addStudySetAsync(sample, true, nullptr, false)) co_return 1;
  co_await ExportManagerImpl(PackagePassphrase::value()).exportProject({}, output, sample, {});
  co_await DBHelper::instance().close();
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .qv>\n", argv[0]);
    return 2;
  }
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
  qputenv("XDG_CACHE_HOME", home.path().toUtf8() + "/cache");
  QCoreApplication application(argc, argv);
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), home.path() + "/vorazo");
  try {
    return QCoro::waitFor(writeSampleAsync(QString::fromLocal8Bit(argv[1])));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot write the sample study set: %s\n", error.what());
    return 1;
  }
}
