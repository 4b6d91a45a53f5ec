/*
 * Checks how a name clash between an incoming document and those already in a study set is
 * settled. The fixture's `resolve` passes in the documents, a folder and a callback that logs the
 * name it was asked about and returns a preset answer. The tests then compare the resolution with
 * that log, which also shows when no question was asked.
 */
#include "services/import/existing_target_conflict_resolution.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using Resolution = ExistingTargetConflictResolution;
using Answer = std::optional<DocumentConflictAction>;

StudyDocument existingDocument(const QString& filePathName) {
  StudyDocument made;
  made.filePathName = filePathName;
  return made;
}

class ExistingTargetConflictResolutionTest : public ::testing::Test {
 protected:
  std::optional<Resolution> resolve(const QString& displayName, Answer answer) {
    return tk::test::run(Resolution::resolveAsync(
        documents, folder.path(), displayName,
        [this, answer](QString wanted) -> QCoro::Task<Answer> {
          asked << wanted;
          co_return answer;
        },
        0));
  }

  QTemporaryDir folder;
  // The upper-case extension makes "讲义.pdf" clash only if case is ignored.
  std::vector<StudyDocument> documents{existingDocument("讲义.PDF"), existingDocument("报告.pdf")};
  QStringList asked;
};

TEST_F(ExistingTargetConflictResolutionTest, ANewNameIsAddedWithoutAsking) {
  // The preset answer would lead to an existing document, so a wrongly asked question would show
  // in the result too.
  const auto resolution = resolve("线代.pdf", DocumentConflictAction::openExisting);
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->fileName, "线代.pdf");
  EXPECT_FALSE(resolution->existingDocument);
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ExistingTargetConflictResolutionTest, TheAnswerToAClashDecides) {
  // This copy exists on disk but not among the documents, so the next copy must skip (1) and
  // become "讲义(2).pdf".
  QFile present(folder.filePath("讲义(1).pdf"));
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  struct Case {
    Answer answer;
    bool resolved;
    std::optional<QString> existing;
    std::optional<QString> fileName;
    bool replace;
  };
  // Opening and replacing both name the existing document and differ in `replace` alone. A copy
  // carries a new file name instead, and no answer gives no resolution at all.
  for (const Case& c : {Case{DocumentConflictAction::openExisting, true, "讲义.PDF", std::nullopt, false},
                        Case{DocumentConflictAction::replaceExisting, true, "讲义.PDF", std::nullopt, true},
                        Case{DocumentConflictAction::importCopy, true, std::nullopt, "讲义(2).pdf", false},
                        Case{std::nullopt, false, std::nullopt, std::nullopt, false}}) {
    const auto resolution = resolve("讲义.pdf", c.answer);
    ASSERT_EQ(resolution.has_value(), c.resolved);
    if (!resolution) continue;
    EXPECT_EQ(resolution->existingDocument ? std::optional(resolution->existingDocument->filePathName) : std::nullopt,
              c.existing);
    EXPECT_EQ(resolution->fileName, c.fileName);
    EXPECT_EQ(resolution->replace, c.replace);
  }
  // One question per case, with the incoming spelling and not that of the existing "讲义.PDF".
  EXPECT_EQ(asked, QStringList(4, "讲义.pdf"));
}

TEST_F(ExistingTargetConflictResolutionTest, AnOfficeDocumentClashesUnderItsPdfName) {
  resolve("报告.docx", DocumentConflictAction::openExisting);
  EXPECT_EQ(asked, QStringList{"报告.pdf"});
}

}  // namespace
