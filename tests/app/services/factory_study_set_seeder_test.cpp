/*
 * Checks that the sample study set is imported once after a fresh install and that a failure
 * leaves the seeding pending for another try. The seeder takes an importer maker from the
 * container, hands it the passphrase and gives the importer a package file; FakeImporter records
 * these calls instead of importing. The pending flag in LocalStorage carries the state between
 * calls: success or a sample already present clears it, failure does not. SetUp therefore resets
 * the storage, and TearDown takes the maker out again.
 */
#include "services/factory_study_set_seeder.h"

#include <QCoroTimer>
#include <algorithm>
#include <QFile>

#include "app/database/repos_test_fixture.h"
#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "services/study_set_package_importer.h"
#include "support/scoped_preferences.h"
#include "utils/package_passphrase.h"
#include "toolkit/di/container.h"

namespace {

using tk::test::run;

// Records each import and answers as told, after a turn of the event loop
// so that concurrent seedings overlap.
class FakeImporter : public StudySetPackageImporter {
 public:
  // The expectations run inside the import because the package file exists only during it; the
  // tests check afterwards that it is gone.
  QCoro::Task<bool> importProject(QString packageFile, Options options) override {
    files << packageFile;
    EXPECT_TRUE(QFile::exists(packageFile));
    EXPECT_TRUE(options.generateNewStudySetId);
    EXPECT_FALSE(options.refreshStudySets);
    EXPECT_FALSE(options.showFailureMessage);
    QTimer timer;
    timer.start(10);
    co_await timer;
    co_return answer;
  }
  QStringList files;
  bool answer = true;
};

class FactoryStudySetSeederTest : public ReposTest {
 protected:
  void SetUp() override {
    tk::Container::instance().put(std::make_shared<StudySetPackageImporter::Maker>(
        StudySetPackageImporter::Maker{[this](const QString& passphrase) {
          passphrases << passphrase;
          return importer;
        }}));
    run(LocalStorage::resetForFreshInstallAsync());
  }
  // The maker's lambda captures the fixture, so it must leave the container before the fixture is
  // destroyed.
  void TearDown() override { tk::Container::instance().remove<StudySetPackageImporter::Maker>(true); }

  tk::test::ScopedPreferences preferences;
  std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
  QStringList passphrases;
};

TEST_F(FactoryStudySetSeederTest, TwoConcurrentSeedingsImportOnceAndComplete) {
  // QCoro tasks start when called, so the second seeding begins while the first still waits in the
  // fake importer. Both report success although one import ran.
  auto first = FactoryStudySetSeeder::seedIfPendingAsync();
  auto second = FactoryStudySetSeeder::seedIfPendingAsync();
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  EXPECT_EQ(importer->files.size(), 1);
  EXPECT_EQ(passphrases, QStringList{PackagePassphrase::value()});
  EXPECT_FALSE(QFile::exists(importer->files.front()));
  EXPECT_FALSE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
  // With the flag cleared there is nothing to do, which is answered with false and without another
  // import.
  EXPECT_FALSE(run(FactoryStudySetSeeder::seedIfPendingAsync()));
  EXPECT_EQ(importer->files.size(), 1);
}

TEST_F(FactoryStudySetSeederTest, AFailedImportStaysPendingAndLeavesNoFolder) {
  importer->answer = false;
  EXPECT_FALSE(run(FactoryStudySetSeeder::seedIfPendingAsync()));
  EXPECT_TRUE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
  // Looks at the parent folder and not just the file, so a leftover empty folder fails the test
  // too.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(importer->files.front()).path()));
}

TEST_F(FactoryStudySetSeederTest, ASampleThatIsThereAlreadyIsNotImportedAgain) {
  QFile asset(FactoryStudySetSeeder::assetPath);
  ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
  // The id comes from the asset's own manifest, so the inserted row is the one the seeder will
  // find. A sample found this way counts as seeded: true is returned and the flag is cleared.
  const QString projectId = FactoryStudySetSeeder::_readManifestProjectId(asset.readAll());
  ASSERT_TRUE(run(StudySetRepos().insertAsync({.id = projectId, .name = "sample", .dir = ""}, *database())));
  EXPECT_TRUE(run(FactoryStudySetSeeder::seedIfPendingAsync()));
  EXPECT_TRUE(importer->files.isEmpty());
  EXPECT_FALSE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
}

TEST_F(FactoryStudySetSeederTest, WithoutAnImporterTheSeedingFailsAndStaysPending) {
  tk::Container::instance().remove<StudySetPackageImporter::Maker>(true);
  EXPECT_FALSE(run(FactoryStudySetSeeder::seedIfPendingAsync()));
  const auto failure = std::ranges::find_if(messages.lines, [](const QString& line) {
    return line.startsWith("出厂默认学习集导入失败：没有可用的学习集导入\n");
  });
  ASSERT_NE(failure, messages.lines.end()) << "the reason, then the stack";
  // One line break ends the reason, so a second one proves that stack lines follow it.
  EXPECT_GT(failure->count('\n'), 1);
  EXPECT_TRUE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
}

TEST(FactoryStudySetManifestTest, OnlySupportedManifestsAreRead) {
  EXPECT_ANY_THROW(FactoryStudySetSeeder::_readManifestProjectId("not a zip"));
}

}  // namespace
