/*
 * Checks the two records that keep a study set's view state by storing them through their repos
 * and by feeding hand-made rows to fromMap. Both records are looked up by study set id, and both
 * leave the change journal empty. The last two tests use no database: one shows absent or null
 * columns turning into defaults, the other shows malformed list columns being refused.
 */
#include "database/repos/study_document_visual_info_repos.h"
#include "database/repos/study_visual_info_repos.h"

#include "repos_test_fixture.h"

namespace {

using tk::test::run;

StudyVisualInfo visualInfo(const QString& studySetId) {
  // The values are positional, so they must follow the declared member order; the second flag is
  // the hidden mind map that the raw query below finds as 0.
  return {"v1", studySetId, true, false, true, 0.5, 0.0, 0.5, R"({"m":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]})", 1};
}

StudyDocumentVisualInfo documentVisualInfo(const QString& studySetId) {
  return {.id = "d1",
          .studySetId = studySetId,
          .openedDocuments = {"a.pdf", "b.canvas"},
          .documentOrder = {"b.canvas", "a.pdf"},
          .displayDocuments = {QStringLiteral("a.pdf"), std::nullopt},
          .pdfViewPortWidths = {0.6, 0.4},
          .tabListVisable = true,
          .activatedViewPortIndex = 1,
          .activeLayerIds = {{"a.pdf", "layer-1"}, {"mindmap::m", "mindmap-layer::m"}}};
}

using StudyVisualStateReposTest = ReposTest;

TEST_F(StudyVisualStateReposTest, BothRecordsRoundTripPerStudySetAndAreNeverJournaled) {
  StudyVisualInfoRepos views;
  StudyDocumentVisualInfoRepos documents;
  ASSERT_TRUE(run(views.insertAsync(visualInfo("s"))));
  ASSERT_TRUE(run(documents.insertAsync(documentVisualInfo("s"))));
  EXPECT_EQ(run(views.getAsync("s"))->toMap(), visualInfo("s").toMap());
  EXPECT_EQ(run(documents.getAsync("s"))->toMap(), documentVisualInfo("s").toMap());
  // Reading the raw columns catches two flags swapped on both write and read, which the round trip
  // above would not notice.
  EXPECT_EQ(query("SELECT documentVisible, mindMapVisible FROM StudyVisualInfos")[0].dump(),
            R"({"documentVisible":1,"mindMapVisible":0})");

  // An explicitly empty vector replaces the two stored layer ids, whereas a field left out of
  // copyWith keeps its value.
  auto changed = documentVisualInfo("s").copyWith({.tabListVisable = false, .activeLayerIds = std::vector<std::pair<QString, QString>>{}});
  ASSERT_TRUE(run(documents.updateAsync(changed)));
  EXPECT_FALSE(run(documents.getAsync("s"))->tabListVisable);
  EXPECT_TRUE(run(documents.getAsync("s"))->activeLayerIds.empty());

  // Only "s" has rows, so writes aimed at "other" match nothing and answer false. Such a miss is
  // not logged as a failure either.
  EXPECT_FALSE(run(views.updateAsync(visualInfo("other"))));
  EXPECT_FALSE(run(documents.deleteAsync("other")));
  EXPECT_TRUE(run(views.deleteAsync("s")));
  EXPECT_FALSE(run(views.getAsync("s")));
  EXPECT_FALSE(messages.contains("失败"));
  EXPECT_TRUE(changes().empty());
}

TEST(StudyVisualInfo, NullColumnsReadTheirDefaults) {
  const auto info = StudyVisualInfo::fromMap(
      {{"id", "v"}, {"studySetId", "s"}, {"documentVisible", 1}, {"documentRate", 1}, {"mindMapPosition", nullptr}});
  EXPECT_TRUE(info.documentVisible);
  EXPECT_FALSE(info.cardVisible);
  EXPECT_EQ(info.documentRate, 1.0);
  // The row has no mindMapRate at all, while mindMapPosition is present but null; both end in a
  // default. The integer 1 for documentRate is widened to 1.0.
  EXPECT_EQ(info.mindMapRate, 0.3333);
  EXPECT_EQ(info.mindMapPosition, "");
  EXPECT_EQ(info.mindMapCoordinateUnitVersion, 0);
  EXPECT_EQ(StudyVisualInfo::fromMap({{"id", "v"}, {"studySetId", "s"}, {"mindMapPosition", 3}}).mindMapPosition, "3");
}

TEST(StudyDocumentVisualInfo, ListsAndLayersAreReadStrictly) {
  tk::Json row = documentVisualInfo("s").toMap();
  row["documentOrder"] = nullptr;
  row["activeLayerIds"] = nullptr;
  // A null inside the list is a view port without a document, so it must survive as one empty
  // entry and not shrink the list.
  row["displayDocuments"] = "[null]";
  row["pdfViewPortWidths"] = "[1]";
  const auto info = StudyDocumentVisualInfo::fromMap(row);
  EXPECT_TRUE(info.documentOrder.isEmpty());
  EXPECT_TRUE(info.activeLayerIds.empty());
  ASSERT_EQ(info.displayDocuments.size(), 1u);
  EXPECT_FALSE(info.displayDocuments[0]);
  EXPECT_EQ(info.pdfViewPortWidths, std::vector<double>{1.0});

  // Each value parses as JSON but has the wrong type inside or the wrong outer shape, such as the
  // number 3 as a layer id. The read throws instead of dropping the entry.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"activeLayerIds", R"({"a.pdf":3})"}, {"openedDocuments", "[1]"}, {"pdfViewPortWidths", R"(["1"])"},
           {"displayDocuments", "{}"}}) {
    tk::Json bad = documentVisualInfo("s").toMap();
    bad[key] = value;
    EXPECT_THROW(StudyDocumentVisualInfo::fromMap(bad), tk::JsonError) << key;
  }
}

}  // namespace
