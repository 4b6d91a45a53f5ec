/*
 * Checks that a review card loads in two steps: loadAsync gives the faces and the document
 * preview, and withDocumentStrokesAsync adds the document's strokes afterwards. The fixture stores
 * two cards on the same file, with strokes on that file, on another file and on one card canvas. A
 * counting repository sits under the loader, so the row counts tell a database read from strokes
 * kept in memory or on disk.
 */
#include "services/review_content_loader.h"

#include "app/database/repos_test_fixture.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/doc_card_repos.h"
#include "database/repos/draw_path_repos.h"
#include "support/eventually.h"
#include "support/test_strokes.h"
#include "utils/card_canvas_file_name.h"
#include "utils/stroke_document_cache.h"

#include <QFileInfo>

namespace {

using tk::test::run;

// Counts the stroke rows each surface gave.
class CountingStrokes : public DrawPathRepos {
 public:
  // Takes the row count after the base load has finished. The file name is needed again after the
  // await, so it is copied into the base call and not moved.
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options) override {
    DrawPathList strokes = co_await DrawPathRepos::_loadAsync(studySetId, filePathName, std::move(options));
    rowsByFile[filePathName] += int(strokes.size());
    co_return strokes;
  }

  QHash<QString, int> rowsByFile;
};

class ReviewContentLoaderTest : public ReposTest {
 protected:
  void SetUp() override {
    addCard("first", "doc.pdf");
    addCard("second", "doc.pdf");
    DrawPathList strokes;
    // Pages alternate: i = 0, 2, 4 go to page 1 and i = 1, 3 to page 2. Order by page therefore
    // differs from order of insertion, which the test of the stroke order needs.
    for (int i = 0; i < 5; ++i)
      strokes.push_back(tk::test::sharedStroke(
          {.id = QStringLiteral("doc-%1").arg(i), .filePathName = "doc.pdf", .pageNumber = 1 + i % 2}));
    strokes.push_back(tk::test::sharedStroke({.id = "other", .filePathName = "other.pdf"}));
    strokes.push_back(tk::test::sharedStroke({.id = "on-canvas", .filePathName = canvasOf("first")}));
    ASSERT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, strokes)));
  }

  // Must build the same content id as addCard gives its canvas, or the stroke would belong to no
  // card.
  static QString canvasOf(const QString& card) { return CardCanvasFileName::fromContentId(card + "-canvas"); }

  // A card with a text cut from the first page of the file, then a canvas.
  void addCard(const QString& id, const QString& file) {
    // The card names its content ids before those rows exist, so the ids built below have to match
    // these.
    DocCard card{.id = id, .studysetId = "set", .title = {id}, .contentIds = {id + "-text", id + "-canvas"}};
    ASSERT_TRUE(run(DocCardRepos().insertAsync(card, *database())));
    DocCardContent text{.id = id + "-text", .cardId = id, .studysetId = "set", .filePathName = file};
    text.pickText = "ab";
    text.textExtractData = {TextExtractData{.text = "ab", .bounds = {QRectF(10, 10, 20, 8)}, .pageNumber = 1}};
    DocCardContent canvas{.id = id + "-canvas", .cardId = id, .studysetId = "set", .type = EPickType::canvas};
    canvas.sortIndex = 1;
    ASSERT_TRUE(run(DocCardContentRepos().insertAsync(text, *database())));
    ASSERT_TRUE(run(DocCardContentRepos().insertAsync(canvas, *database())));
  }

  std::shared_ptr<const ReviewResolvedContent> load(const QString& card) { return load(card, loader); }
  // Takes the loader as an argument so that a test can load through a second one, as a later
  // session would.
  static std::shared_ptr<const ReviewResolvedContent> load(const QString& card, ReviewContentLoader& by) {
    return run(by.loadAsync(ReviewCard{.id = "review-" + card, .studySetId = "set", .studyCardId = card}));
  }

  // Gives whole stroke rows, not just ids, so that a stroke altered on its way through the disk
  // cache shows up in a comparison.
  static std::vector<tk::Json> documentStrokeRowsOf(const ReviewResolvedContent& content) {
    std::vector<tk::Json> rows;
    for (const auto& layer : content.documentPreview->scene.layers)
      for (const auto& path : layer.drawPaths) rows.push_back(path.stroke->toMap());
    return rows;
  }

  // Polls, because the cache file need not be there yet when the strokes are returned. The stored
  // state supplies the key that names the file; while there is no state, the file counts as not
  // cached.
  static bool documentCached(const QString& file) {
    return tk::test::eventually(
        [&] {
          const auto state = run(DrawPathRepos().storedStateAsync("set", file));
          return state && QFileInfo::exists(run(StrokeDocumentCache::directoryAsync()) + "/" + state->cacheKey + ".bin");
        },
        "the document's strokes are in the disk cache");
  }

  static std::vector<QString> documentStrokesOf(const ReviewResolvedContent& content) {
    std::vector<QString> ids;
    for (const auto& layer : content.documentPreview->scene.layers)
      for (const auto& path : layer.drawPaths) ids.push_back(path.id());
    return ids;
  }

  // Comes before the loader, whose initializer uses it. Sharing the pointer lets a test read the
  // counts and hand the same counter to another loader.
  std::shared_ptr<CountingStrokes> strokes = std::make_shared<CountingStrokes>();
  ReviewContentLoader loader{strokes};
};

TEST_F(ReviewContentLoaderTest, TheFacesShowBeforeAnyStrokeOfTheDocumentIsRead) {
  const auto content = load("first");
  ASSERT_TRUE(content && content->documentPreview);
  EXPECT_TRUE(documentStrokesOf(*content).empty());
  // Compares the whole hash: even a read of doc.pdf that gave no rows would add a key with 0 and
  // fail here.
  EXPECT_EQ(strokes->rowsByFile, (QHash<QString, int>{{canvasOf("first"), 1}})) << "the card canvas only";
}

TEST_F(ReviewContentLoaderTest, TheDocumentPreviewReadsItsDocumentOnceForTheSession) {
  const auto first = run(loader.withDocumentStrokesAsync(load("first"), "set"));
  ASSERT_TRUE(first && first->documentPreview);
  EXPECT_EQ(documentStrokesOf(*first), (std::vector<QString>{"doc-0", "doc-2", "doc-4", "doc-1", "doc-3"}))
      << "by page, then id";
  EXPECT_EQ(first->questionPreview.blocks.size(), 2u) << "the faces stay as they were";

  // This card is loaded after the strokes were fetched for the first, so loadAsync alone already
  // returns all five.
  const auto second = load("second");
  EXPECT_EQ(documentStrokesOf(*second).size(), 5u) << "kept from the first card";
  EXPECT_EQ(run(loader.withDocumentStrokesAsync(second, "set"))->documentPreview->scene.layers.size(),
            second->documentPreview->scene.layers.size());
  // A second read of the file would have made this 10.
  EXPECT_EQ(strokes->rowsByFile.value("doc.pdf"), 5);
  EXPECT_FALSE(strokes->rowsByFile.contains("other.pdf"));
}

TEST_F(ReviewContentLoaderTest, ALaterSessionShowsTheDocumentFromTheDiskCacheAnEarlierOneFilled) {
  const auto first = run(loader.withDocumentStrokesAsync(load("first"), "set"));
  // Without this wait the later loader could start before the file is written, read the rows
  // itself and raise the count to 10.
  ASSERT_TRUE(documentCached("doc.pdf"));

  ReviewContentLoader later{strokes};
  const auto again = run(later.withDocumentStrokesAsync(load("first", later), "set"));
  ASSERT_TRUE(again && again->documentPreview);
  EXPECT_EQ(documentStrokeRowsOf(*again), documentStrokeRowsOf(*first)) << "the same strokes in the same order";
  EXPECT_EQ(strokes->rowsByFile.value("doc.pdf"), 5) << "its rows were read by the first session only";
}

TEST_F(ReviewContentLoaderTest, ContentWithoutADocumentPreviewComesBackAsItIs) {
  // A card without contents has no extract to anchor a document preview.
  DocCard bare{.id = "bare", .studysetId = "set", .title = {"bare"}, .contentIds = {}};
  ASSERT_TRUE(run(DocCardRepos().insertAsync(bare, *database())));
  const auto content = load("bare");
  ASSERT_TRUE(content);
  EXPECT_FALSE(content->documentPreview);
  // Compares pointers: the same object comes back, not an equal copy. A null content likewise
  // comes back as null.
  EXPECT_EQ(run(loader.withDocumentStrokesAsync(content, "set")), content);
  EXPECT_EQ(run(loader.withDocumentStrokesAsync(nullptr, "set")), nullptr);
  EXPECT_TRUE(strokes->rowsByFile.isEmpty());
}

}  // namespace
