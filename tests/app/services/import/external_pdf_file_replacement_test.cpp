/*
 * Checks that a PDF in a study set folder is swapped for a picked one together with its database
 * row, or not at all. The new file is put in place first, then the row update runs as a callback,
 * and a failed update must bring the old file back. The tests supply that callback, so they can
 * look at the folder in the middle of the swap or make the update fail. Page orders are also
 * checked against the page count of the new file.
 */
#include "services/import/external_pdf_file_replacement.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using RowUpdate = ExternalPdfFileReplacement::RowUpdate;

class ExternalPdfFileReplacementTest : public ::testing::Test {
 protected:
  ExternalPdfFileReplacementTest() {
    QDir().mkpath(folder());
    write(source, "new");
  }

  QString folder() const { return root.filePath("set"); }
  QString inSet(const QString& name) const { return QDir(folder()).filePath(name); }

  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    // A missing file reads as empty, which matches neither "old" nor "new".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  bool replace(const QString& filePathName, RowUpdate update) {
    return tk::test::run(
        ExternalPdfFileReplacement::_replaceExistingPdfFileAsync(folder(), filePathName, source, std::move(update)));
  }

  static RowUpdate rowUpdate(bool result) {
    return [result]() -> QCoro::Task<bool> { co_return result; };
  }

  // Hidden files are listed too, so a leftover backup or temporary file cannot go unnoticed behind
  // a leading dot.
  QStringList filesInSet() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir root;
  // Built from `root`, which therefore has to be declared before it.
  QString source = root.filePath("picked.pdf");
};

TEST_F(ExternalPdfFileReplacementTest, TheNewFileTakesTheOldOnesPlaceOnceTheRowIsRewritten) {
  // Long enough that names built by appending to it would pass 255 bytes.
  const QString name = QString(80, QChar(0x8BB2)) + QStringLiteral(".pdf");
  write(inSet(name), "old");
  bool rowRewritten = false;
  EXPECT_TRUE(replace(name, [&]() -> QCoro::Task<bool> {
    // Looks at the folder while the row update runs: the new file must already be in its final
    // place by then.
    rowRewritten = read(inSet(name)) == "new";
    co_return true;
  }));
  EXPECT_TRUE(rowRewritten);
  EXPECT_EQ(read(inSet(name)), "new");
  EXPECT_EQ(filesInSet(), QStringList{name});
  // The picked file is copied, not moved, so the user's original stays.
  EXPECT_EQ(read(source), "new");
}

TEST_F(ExternalPdfFileReplacementTest, AFailedRowUpdateBringsTheOldFileBack) {
  // An update that returns false and one that throws must end alike: `replace` gives false and
  // lets no exception out.
  const std::vector<RowUpdate> failures = {
      rowUpdate(false), []() -> QCoro::Task<bool> { throw std::runtime_error("database is locked"); }};
  for (const RowUpdate& failure : failures) {
    write(inSet("讲义.pdf"), "old");
    EXPECT_FALSE(replace("讲义.pdf", failure));
    EXPECT_EQ(read(inSet("讲义.pdf")), "old");
    EXPECT_EQ(filesInSet(), QStringList{"讲义.pdf"});
  }
}

TEST_F(ExternalPdfFileReplacementTest, AMissingFileIsPutInPlace) {
  // The path is judged after "sub/.." is resolved, so it counts as inside the folder although
  // "sub" does not exist.
  EXPECT_TRUE(replace("sub/../讲义.pdf", rowUpdate(true)));
  EXPECT_EQ(read(inSet("讲义.pdf")), "new");
}

TEST_F(ExternalPdfFileReplacementTest, OnlyPathsInsideTheStudySetFolderAreReplaced) {
  write(root.filePath("outside.pdf"), "old");
  // One path climbs out and the other is absolute. The row update would succeed, so the refusal
  // has to come from the path.
  for (const QString& escape : {QStringLiteral("../outside.pdf"), root.filePath("outside.pdf")}) {
    EXPECT_FALSE(replace(escape, rowUpdate(true)));
  }
  EXPECT_EQ(read(root.filePath("outside.pdf")), "old");
  EXPECT_TRUE(filesInSet().isEmpty());
}

TEST(ExternalPdfFileReplacementPageOrder, KeysOfPagesTheNewFileLacksAreDropped) {
  struct Case {
    std::optional<QStringList> order;
    int pageCount;
    std::optional<QStringList> expected;
  };
  const QStringList mixed{"pdf:3", "ex:a1", "pdf:1", "pdf:2"};
  // With one page, "pdf:3" and "pdf:2" go, while "pdf:1" and the key that is no PDF page stay in
  // their order. An order left with no keys becomes unset rather than an empty list.
  for (const Case& c : {Case{std::nullopt, 1, std::nullopt}, Case{mixed, 3, mixed},
                        Case{mixed, 1, QStringList{"ex:a1", "pdf:1"}}, Case{QStringList{"pdf:2"}, 1, std::nullopt}}) {
    StudyDocument document;
    document.pageOrder = c.order;
    EXPECT_EQ(ExternalPdfFileReplacement::_fittedToPageCount(document, c.pageCount).pageOrder, c.expected)
        << c.pageCount;
  }
}

TEST_F(ExternalPdfFileReplacementTest, TheRowIsWrittenWithThePageOrderOfTheNewFile) {
  // The source is no PDF: its page count is unknown and the order stays.
  StudyDocument document;
  document.filePathName = "讲义.pdf";
  document.pageOrder = QStringList{"pdf:9"};
  std::optional<StudyDocument> written;
  EXPECT_TRUE(tk::test::run(ExternalPdfFileReplacement::replaceDocumentFileAsync(
      folder(), document, source, [&](StudyDocument row) -> QCoro::Task<bool> {
        written = row;
        co_return true;
      })));
  ASSERT_TRUE(written.has_value());
  // "pdf:9" would be dropped for a short PDF; it stays because the page count could not be read.
  EXPECT_EQ(written->pageOrder, document.pageOrder);
  EXPECT_EQ(read(inSet("讲义.pdf")), "new");
}

}  // namespace
