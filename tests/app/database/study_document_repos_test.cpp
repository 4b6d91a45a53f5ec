/*
 * Covers study documents and their extension pages, from the text and map forms of the models to
 * the stored rows and the files they point to. Model tests decode values directly, while fixture
 * tests write through the repositories or with raw SQL and then look at rows, recorded changes and
 * captured log messages. Whole-document writes are reported for sync, but changes of the local
 * position and deletions of a study set are not.
 */
#include "database/repos/ex_page_repos.h"
#include "database/repos/study_document_repos.h"

#include "database/models/document_page_margin_codec.h"
#include "repos_test_fixture.h"
#include "base/app_paths.h"

#include <QUuid>

namespace {

using tk::test::run;

const QString kSet = QStringLiteral("0d9b5f56-1d9b-4c55-9d8e-3a4f5e6a7b8c");

// The document-wide margins are 4 above and 6 below, while pdf:1 has its own 10 and 20, so a test
// can tell from the numbers which source was used.
StudyDocument storedDocument(const QString& name, DocumentType type = DocumentType::pdf) {
  return {.studysetId = kSet,
          .filePathName = name,
          .aliasName = "alias of " + name,
          .type = type,
          .creationTime = QDateTime::fromMSecsSinceEpoch(1000),
          .position = "",
          .kuotuLeft = 0,
          .kuotuRight = 0,
          .kuotuTop = 4,
          .kuotuBottom = 6,
          .pageOrder = QStringList{"pdf:1", "ex:e"},
          .pageMargins = {{"pdf:1", {10, 20}}}};
}

class StudyDocumentReposTest : public ReposTest {
 protected:
  StudyDocumentRepos repos;
};

TEST(DocumentPageMarginCodec, DecodesOnlyWhatItCanReadAndKeepsOrder) {
  struct Case {
    tk::Json raw;
    DocumentPageMargins margins;
  };
  // Unreadable input gives no margins instead of an error. In the longer cases -5 is raised to 0,
  // 12.7 is cut to 12, the entry ex:a is dropped because it is not an object, and a missing bottom
  // reads as 0. The value 1e12 is capped at 1073741824, and the text "7" is not taken as a number.
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"  ", {}},
      {"[]", {}},
      {"{not json", {}},
      {42, {}},
      {R"({"pdf:2":{"top":-5,"bottom":12.7},"ex:a":3,"pdf:1":{"top":1}})", {{"pdf:2", {0, 12}}, {"pdf:1", {1, 0}}}},
      {R"({"pdf:3":{"top":1e12,"bottom":"7"}})", {{"pdf:3", {1073741824, 0}}}},
  };
  // Printing the raw value tells which case of the table failed.
  for (const auto& c : cases) EXPECT_EQ(DocumentPageMarginCodec::decode(c.raw), c.margins) << c.raw.dump();

  // The keys are deliberately unsorted: the encoded text must list them in this order, and
  // decoding must give the same order back.
  const DocumentPageMargins margins{{"pdf:9", {3, 4}}, {"ex:b", {0, 0}}, {"pdf:1", {7, 8}}};
  EXPECT_EQ(DocumentPageMarginCodec::encode(margins), R"({"pdf:9":{"top":3,"bottom":4},"ex:b":{"top":0,"bottom":0},"pdf:1":{"top":7,"bottom":8}})");
  EXPECT_EQ(DocumentPageMarginCodec::decode(tk::toJson(DocumentPageMarginCodec::encode(margins))), margins);
  EXPECT_EQ(DocumentPageMarginCodec::encode({}), "{}");
}

TEST(StudyDocument, MarginsOfPagesWithAndWithoutTheirOwn) {
  StudyDocument doc = storedDocument("a.pdf");
  // An explicit margin of zero is not the same as none: pdf:2 keeps 0 and 0, while pdf:3 has no
  // entry and falls back to the document's 4 and 6.
  doc.pageMargins.push_back({"pdf:2", {0, 0}});
  EXPECT_EQ(doc.marginForPage("pdf:1"), (DocumentPageMargin{10, 20}));
  EXPECT_EQ(doc.marginForPage("pdf:2"), (DocumentPageMargin{0, 0}));
  EXPECT_EQ(doc.marginForPage("pdf:3"), (DocumentPageMargin{4, 6}));
}

TEST(StudyDocument, RowsReadWithTheirDefaultsAndTheUnitVersionStaysOutOfTheMap) {
  tk::Json row = storedDocument("a.pdf").toMap();
  // The unit version is left out of the map, so a document read from this map gets 0, although a
  // newly built one starts at 1.
  EXPECT_FALSE(row.contains("canvasCoordinateUnitVersion"));
  // Null margins read as 0, whereas a null page order stays unset rather than becoming an empty
  // list.
  row["kuotuTop"] = nullptr;
  row["kuotuBottom"] = nullptr;
  row["pageOrder"] = nullptr;
  const auto read = StudyDocument::fromMap(row);
  EXPECT_EQ(read.kuotuTop, 0);
  EXPECT_EQ(read.kuotuBottom, 0);
  EXPECT_FALSE(read.pageOrder);
  EXPECT_EQ(read.canvasCoordinateUnitVersion, 0);
  EXPECT_EQ(storedDocument("a.pdf").canvasCoordinateUnitVersion, 1);
  row["type"] = 2;
  EXPECT_THROW(StudyDocument::fromMap(row), std::out_of_range);
}

TEST_F(StudyDocumentReposTest, InsertsAndFullRewritesAreJournaledUnderTheFileName) {
  const StudyDocument doc = storedDocument("a.pdf");
  ASSERT_TRUE(run(repos.insertAsync(doc)));
  // The second insert meets the same study set and file name; it is refused, and the count of
  // changes stays at one.
  EXPECT_FALSE(run(repos.insertAsync(doc)));
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(changes()[0].objectId, "a.pdf");
  EXPECT_EQ(changes()[0].objectType, "StudyDocument");
  EXPECT_EQ(changes()[0].studySetId, kSet);
  EXPECT_EQ(changes()[0].rowMap, doc.toMap());

  ASSERT_TRUE(run(repos.updateAsync(doc.copyWith({.aliasName = "renamed", .kuotuLeft = 12}))));
  // The log line shows the values after the copy and prints "-" for a cover path that is not set.
  EXPECT_TRUE(messages.contains("[StudyDocumentSyncDiag] action=updateAsync, studySetId=" + kSet +
                                ", filePathName=a.pdf, aliasName=renamed, type=pdf, kuotuLeft=12, kuotuRight=0, "
                                "coverPathName=-"));
  EXPECT_EQ(changes().size(), 2u);
  EXPECT_EQ(run(repos.getListAsync(kSet)).at(0).aliasName, "renamed");

  // The position belongs to this device: the row is updated, but the count of changes stays at
  // two.
  ASSERT_TRUE(run(repos.updateLocalPositionAsync(doc, "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]")));
  EXPECT_EQ(changes().size(), 2u);
  EXPECT_FALSE(run(repos.updateLocalPositionAsync(storedDocument("gone.pdf"), "[]")));
  EXPECT_FALSE(run(repos.updateAsync(storedDocument("gone.pdf"))));
  EXPECT_EQ(changes().size(), 2u);
}

TEST_F(StudyDocumentReposTest, NewDocumentsAreMillimetreDocumentsEvenWhereTheColumnDefaultsToPoints) {
  // An upgraded file: the column was added with the default 0.
  execute("DROP TABLE StudyDocuments");
  // With a default of 0 in the column, a 1 read back can only come from the insert itself.
  execute("CREATE TABLE StudyDocuments (studysetId TEXT NOT NULL, filePathName TEXT NOT NULL, aliasName TEXT NOT NULL, "
          "coverPathName TEXT, type INTEGER NOT NULL, creationTime INTEGER NOT NULL, position TEXT NOT NULL, "
          "kuotuLeft INTEGER NOT NULL, kuotuRight INTEGER NOT NULL, kuotuTop INTEGER NOT NULL DEFAULT 0, "
          "kuotuBottom INTEGER NOT NULL DEFAULT 0, pageMargins TEXT NOT NULL DEFAULT '{}', pageOrder TEXT, "
          "canvasCoordinateUnitVersion INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (studysetId, filePathName))");
  ASSERT_TRUE(run(repos.insertAsync(storedDocument("c.canvas", DocumentType::infiniteCanvas))));
  EXPECT_EQ(run(repos.getListAsync(kSet)).at(0).canvasCoordinateUnitVersion, 1);

  // Puts the row back to 0 to show that an update leaves the unit version alone, although the
  // document passed in carries 1.
  execute("UPDATE StudyDocuments SET canvasCoordinateUnitVersion = 0");
  ASSERT_TRUE(run(repos.updateAsync(storedDocument("c.canvas", DocumentType::infiniteCanvas))));
  EXPECT_EQ(run(repos.getListAsync(kSet)).at(0).canvasCoordinateUnitVersion, 0);
}

TEST_F(StudyDocumentReposTest, DeletingAndCountingByStudySet) {
  EXPECT_FALSE(run(repos.deleteStudySetAsync(kSet)));
  ASSERT_TRUE(run(repos.insertAsync(storedDocument("a.pdf"))));
  ASSERT_TRUE(run(repos.insertAsync(storedDocument("b.pdf"))));
  // A study set without documents adds nothing to the sum, so the result is the two rows of kSet.
  EXPECT_EQ(run(repos.countByStudySetIdsAsync({kSet, "other"})), 2);
  EXPECT_EQ(run(repos.countByStudySetIdsAsync({})), 0);
  // Remembers the count after the two inserts, so the last check shows that the deletion added no
  // report.
  const auto journaled = changes().size();
  EXPECT_TRUE(run(repos.deleteStudySetAsync(kSet)));
  EXPECT_EQ(run(repos.countByStudySetIdsAsync({kSet})), 0);
  EXPECT_EQ(changes().size(), journaled);
}

TEST_F(StudyDocumentReposTest, StoredFileNamesNeverLeaveTheSetsFolder) {
  const QString folder = run(AppPaths::studySetDirectoryAsync(kSet));
  EXPECT_EQ(run(storedDocument("docs/a.pdf").pdfFileAsync()), folder + "/docs/a.pdf");
  EXPECT_EQ(run(storedDocument("../../a.pdf").pdfFileAsync()), std::nullopt);
  EXPECT_EQ(run(storedDocument("/etc/passwd").pdfFileAsync()), std::nullopt);
  // A canvas document has no PDF file, even though its name is an ordinary relative one.
  EXPECT_EQ(run(storedDocument("c.canvas", DocumentType::infiniteCanvas).pdfFileAsync()), std::nullopt);

  ExPage page{.id = "e", .studySetId = kSet, .filePathName = "a.pdf", .pageNumber = 1, .type = ExPageType::picture,
              .picturePath = "pictures/p.png", .width = 10, .height = 20};
  EXPECT_EQ(run(page.pictureFileAsync()), folder + "/pictures/p.png");
  // Three steps up from the pictures path leave the study set's folder, so no file is returned.
  page.picturePath = "../../../p.png";
  EXPECT_EQ(run(page.pictureFileAsync()), std::nullopt);
}

TEST_F(StudyDocumentReposTest, ExtensionPagesAreSortedByPageNumber) {
  for (const auto& [id, number] : std::vector<std::pair<QString, qint64>>{{"e5", 5}, {"e2", 2}, {"e9", 9}}) {
    // There is no column list, so the values bind by position; adding a column to ExPages makes
    // this statement fail.
    execute("INSERT INTO ExPages VALUES (?, ?, 'a.pdf', ?, 1, NULL, NULL, 100, 200, 7)",
            {id.toStdString(), kSet.toStdString(), number});
  }
  ExPageRepos pages;
  QStringList ids;
  for (const auto& page : run(pages.getSortListAsync(kSet, "a.pdf"))) ids << page.id;
  EXPECT_EQ(ids, QStringList({"e2", "e5", "e9"}));
  EXPECT_EQ(run(pages.getListByStudysetAsync(kSet)).size(), 3u);
  run(pages.deleteByStudySetAsync(kSet));
  EXPECT_TRUE(run(pages.getListByStudysetAsync(kSet)).empty());
  // The rows were inserted with raw SQL, past the repository, and the deletion by study set
  // reports nothing either.
  EXPECT_TRUE(changes().empty());
}

TEST(ExPage, SourcePageNumberOfCopiedPagesOnly) {
  // Only type and map vary, because they alone decide the source page: the map must be a number
  // and the page a copied PDF page. The text "7" gives 7 for a PDF page but nothing for a picture.
  const auto page = [](ExPageType type, std::optional<QString> map) {
    return ExPage{.id = "e", .studySetId = "s", .filePathName = "a.pdf", .pageNumber = 1, .type = type,
                  .picturePath = std::nullopt, .map = map, .width = 1, .height = 1};
  };
  EXPECT_EQ(page(ExPageType::pdf, "7").sourcePdfPageNumber(), 7);
  EXPECT_EQ(page(ExPageType::pdf, std::nullopt).sourcePdfPageNumber(), std::nullopt);
  EXPECT_EQ(page(ExPageType::pdf, "seven").sourcePdfPageNumber(), std::nullopt);
  EXPECT_EQ(page(ExPageType::picture, "7").sourcePdfPageNumber(), std::nullopt);
  // One page object: its creation time defaults to now.
  const auto original = page(ExPageType::empty, std::nullopt);
  EXPECT_EQ(ExPage::fromMap(original.toMap()).toMap(), original.toMap());
}

}  // namespace
