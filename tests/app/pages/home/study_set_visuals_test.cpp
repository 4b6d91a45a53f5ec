/*
 * Checks the texts and cover lookups shown for a study set: the countdown in the trash, date
 * formats, the pixel size for decoding a cover, and which file counts as the cover. All are static
 * functions fed with fixed values; only the cover test touches the disk, in a temporary folder.
 */
#include "pages/home/study_set_visuals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

TEST(StudySetVisualsTest, TheCountdownCountsStartedDaysUntilThirtyDaysAfterTrashing) {
  const QDateTime now(QDate(2025, 5, 3), QTime(9, 5));
  const qint64 retention = 30 * kDay;
  struct Case {
    qint64 remainingSeconds;
    QString text;
  };
  // An odd half hour does not start another day: 29 days and 23 hours read 30, but a day and 30
  // minutes read 1, and 50 minutes read 0. Only at zero or past it does the text change to "soon".
  const Case cases[] = {
      {29 * kDay + 23 * kHour, "30 天后自动删除"},
      {kDay + 30 * 60, "1 天后自动删除"},
      {50 * 60, "0 天后自动删除"},
      {0, "即将自动删除"},
      {-kDay, "即将自动删除"},
  };
  for (const auto& [remaining, text] : cases) {
    const QDateTime trashedAt = now.addSecs(remaining - retention);
    EXPECT_EQ(StudySetVisuals::buildRelativeDeleteText(trashedAt, now), text) << remaining;
  }
  EXPECT_EQ(StudySetVisuals::buildRelativeDeleteText(std::nullopt, now), "30 天后自动删除");
}

TEST(StudySetVisualsTest, DatesUseTheFieldsOfTheTimeAsGiven) {
  const QDateTime morning(QDate(2025, 5, 3), QTime(9, 5), Qt::UTC);
  EXPECT_EQ(StudySetVisuals::formatDate(morning), "2025-05-03");
  EXPECT_EQ(StudySetVisuals::formatDateTime(morning), "2025-05-03 09:05");
  EXPECT_EQ(StudySetVisuals::formatDate(QDateTime(QDate(987, 12, 31), QTime(23, 59))), "987-12-31");
}

TEST(StudySetVisualsTest, CoversDecodeAtTwiceTheirSizeOnlyForARealSize) {
  // Twice 60.2 is 120.4, which is rounded up to 121 so that the picture is not decoded too small.
  EXPECT_EQ(StudySetVisuals::_decodeDimension(60.2), 121);
  EXPECT_EQ(StudySetVisuals::_decodeDimension(0), std::nullopt);
  EXPECT_EQ(StudySetVisuals::_decodeDimension(-4), std::nullopt);
  EXPECT_EQ(StudySetVisuals::_decodeDimension(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(StudySetVisualsTest, OnlyAnExistingFileInsideTheSetsFolderIsItsCover) {
  QTemporaryDir root;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir(root.path()).mkpath(id + "/.meta");
  QFile cover(root.filePath(id + "/.meta/cover.png"));
  ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
  cover.write("png");
  cover.close();
  QFile outside(root.filePath("outside.png"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.close();

  struct Case {
    QString setId;
    std::optional<QString> coverPath;
    bool found;
  };
  // A relative path starts at the set's folder, so "../outside.png" names a file that does exist;
  // only the check that it lies inside the folder can reject it. The last case puts the step
  // upwards into the id instead.
  const Case cases[] = {
      {id, ".meta/cover.png", true},
      {id, ".meta/gone.png", false},
      {id, "assets/pdf_icon.jpg", false},
      {id, "../outside.png", false},
      {id, QFileInfo(cover).absoluteFilePath(), true},
      {id, QFileInfo(outside).absoluteFilePath(), false},
      {id, std::nullopt, false},
      {"../" + id, ".meta/cover.png", false},
  };
  for (const auto& [setId, coverPath, found] : cases) {
    const StudySet set{.id = setId, .name = "s", .coverPath = coverPath};
    const auto file = StudySetVisuals::coverFile(set, root.path());
    EXPECT_EQ(file.has_value(), found) << coverPath.value_or("none").toStdString();
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // symbolic link.
    if (found) EXPECT_EQ(QFileInfo(*file).canonicalFilePath(), QFileInfo(cover).canonicalFilePath());
  }
}

}  // namespace
