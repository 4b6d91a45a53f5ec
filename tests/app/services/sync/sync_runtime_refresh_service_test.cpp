/*
 * Checks what a runtime refresh does for a study set that is not open: a recorded page file that
 * nothing uses is deleted, neither controller factory runs, and the stale-history mark stays. The
 * fixture supplies a temporary data directory, a random set id, its folder and its row. The
 * refresh service and the container outlive a test, so TearDown takes the mark and both factories
 * out again.
 */
#include "services/sync/sync_runtime_refresh_service.h"

#include "app/pages/command/study_set_rows.h"
#include "controllers/draw_controller.h"
#include "controllers/tape_controller.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "support/temporary_data_directory.h"
#include "support/write_file.h"
#include "toolkit/di/container.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

class SyncRuntimeRefreshServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = run(AppPaths::studySetDirectoryAsync(setId));
    tk::test::insertRow("StudySets", {{"id", setId.toStdString()}, {"name", "set"}});
  }
  void TearDown() override {
    tk::Container::instance().remove<DrawController>(true);
    tk::Container::instance().remove<TapeController>(true);
    SyncRuntimeRefreshService::instance()._historyStaleStudySets.remove(setId);
  }

  tk::test::TemporaryDataDirectory data;
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString folder;
};

TEST_F(SyncRuntimeRefreshServiceTest, ASetThatIsNotOpenGetsOnlyItsCleanUpAndNoControllerIsMade) {
  int made = 0;
  // The factory counts its calls instead of building anything, so a mere lookup of the controller
  // during the refresh would raise made above 0.
  tk::Container::instance().lazyPut<DrawController>([&made]() -> std::shared_ptr<DrawController> {
    ++made;
    return nullptr;
  });
  tk::Container::instance().lazyPut<TapeController>([&made]() -> std::shared_ptr<TapeController> {
    ++made;
    return nullptr;
  });
  auto& refresh = SyncRuntimeRefreshService::instance();
  refresh._historyStaleStudySets.insert(setId);
  const QString unused = QDir(folder).filePath("pages/unused.pdf");
  tk::test::writeFile(unused, "bytes");
  // Recorded by its path relative to the set's folder. The set has a row but no page that names
  // this file, which is what makes it removable.
  DownloadedPageResourceCleanupService::recordPageResources(setId, {"pages/unused.pdf"});

  // Two back to back: the second waits for the first, both end.
  auto first = refresh.refreshCurrentStudyRuntimeAsync(setId);
  auto second = refresh.refreshCurrentStudyRuntimeAsync(setId);
  run(std::move(first));
  run(std::move(second));

  EXPECT_EQ(made, 0);
  EXPECT_FALSE(QFile::exists(unused));
  EXPECT_TRUE(refresh._historyStaleStudySets.contains(setId)) << "kept until a refresh finds the set open";
}

}  // namespace
