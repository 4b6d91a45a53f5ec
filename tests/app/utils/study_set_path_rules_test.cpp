/*
 * Pins how stored file paths, resource folders, canvas scope names and route arguments are tied to
 * a study set. Most tests are tables of input and expected text, with the path style passed in, so
 * Windows rules are checked on any host. Reading and storing mirror each other: resolve turns a
 * stored name into a path under the set's present folder, and relativeForStorage strips that
 * folder again. resolveInside is the strict variant, which gives no path at all for names that
 * lead out of the folder.
 */
#include <gtest/gtest.h>

#include "utils/canvas_scope_file_name.h"
#include "utils/study_set_detail_access_args.h"
#include "utils/study_set_file_path_resolver.h"
#include "utils/study_set_resource_path_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Resolver = StudySetFilePathResolver;
using Resources = StudySetResourcePathService;
constexpr auto windows = PathSegments::Style::windows;
constexpr auto posix = PathSegments::Style::posix;
const QString setDir = QStringLiteral(R"(D:\kdata\study_sets\S1)");

TEST(StudySetPathRulesTest, WindowsPathsResolveIntoTheSetsCurrentFolder) {
  // An absolute path from another data folder is moved over when it contains study_sets followed
  // by this set's own id: what follows S1 is appended to setDir. A path of set S2 or of no set
  // keeps its place, with separators and "." segments tidied. The d:\KDATA row already lies
  // inside, since Windows names compare without case, and keeps its spelling.
  const std::pair<const char*, const char*> cases[] = {
      {"  ", ""},
      {R"(docs/a.pdf)", R"(D:\kdata\study_sets\S1\docs\a.pdf)"},
      {R"(C:\old\data\study_sets\S1\docs\a.pdf)", R"(D:\kdata\study_sets\S1\docs\a.pdf)"},
      {R"(C:\old\data\study_sets\S1)", R"(D:\kdata\study_sets\S1)"},
      {R"(C:\old\data\study_sets\S2\a.pdf)", R"(C:\old\data\study_sets\S2\a.pdf)"},
      {R"(E:/pictures/./p.png)", R"(E:\pictures\p.png)"},
      {R"(d:\KDATA\study_sets\S1\x.png)", R"(d:\KDATA\study_sets\S1\x.png)"},
  };
  for (const auto& [stored, resolved] : cases) {
    EXPECT_EQ(Resolver::resolve(QString::fromLatin1(stored), setDir, windows), QString::fromLatin1(resolved)) << stored;
  }
}

TEST(StudySetPathRulesTest, PathsInsideTheFolderAreStoredRelative) {
  // Both the current folder and an old location of the same set are stripped. The folder itself
  // stays absolute, as nothing would be left of it, and a path that is already relative comes back
  // untouched, forward slashes included.
  const std::pair<const char*, const char*> cases[] = {
      {R"(D:\kdata\study_sets\S1\.meta\cover_1.png)", R"(.meta\cover_1.png)"},
      {R"(C:\old\data\study_sets\S1\docs\a.pdf)", R"(docs\a.pdf)"},
      {R"(E:\pictures\p.png)", R"(E:\pictures\p.png)"},
      {R"(D:\kdata\study_sets\S1)", R"(D:\kdata\study_sets\S1)"},
      {"assets/pdf_icon.jpg", "assets/pdf_icon.jpg"},
  };
  for (const auto& [path, stored] : cases) {
    EXPECT_EQ(Resolver::relativeForStorage(QString::fromLatin1(path), setDir, windows), QString::fromLatin1(stored))
        << path;
  }
}

TEST(StudySetPathRulesTest, PosixPathsCompareWithCase) {
  const QString dir = "/data/study_sets/S1";
  EXPECT_EQ(Resolver::resolve("/old/study_sets/S1/a.pdf", dir, posix), "/data/study_sets/S1/a.pdf");
  // The same two paths are inside or outside depending only on the style they were parsed with.
  EXPECT_FALSE(PathSegments::parse("/DATA/study_sets/S1/a.pdf", posix).isInside(PathSegments::parse(dir, posix)));
  EXPECT_TRUE(PathSegments::parse("/DATA/study_sets/S1/a.pdf", windows).isInside(PathSegments::parse(dir, windows)));
  // The id alone is not enough to move a path: S1 has no study_sets segment before it here.
  EXPECT_EQ(Resolver::resolve("/elsewhere/S1/a.pdf", dir, posix), "/elsewhere/S1/a.pdf");
  // The ".." is folded away before the result is returned, so docs does not appear in it.
  EXPECT_EQ(Resolver::resolve("docs/../a.pdf", dir, posix), "/data/study_sets/S1/a.pdf");
  EXPECT_EQ(Resolver::relativeForStorage("/data/study_sets/S1/x/y.png", dir, posix), "x/y.png");
}

// Stored names come from synced rows and packages: only what lies inside the
// set's folder, through every link, is ever read.
TEST(StudySetPathRulesTest, StoredNamesReachOnlyFilesInsideTheFolder) {
  QTemporaryDir data;
  const QString folder = data.filePath("study_sets/s1");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The link sits inside the folder but points outside it. Its target is never created, so the
  // refusal cannot depend on the target existing.
  ASSERT_TRUE(QFile::link(data.filePath("secret.png"), folder + "/link.png"));
  // Accepted names need not exist on disk either, as no a.png is made. Surrounding blanks are
  // trimmed, and an old absolute path of the same set is moved over before the check. An empty
  // name gives nullopt rather than the folder.
  const struct {
    QString stored;
    std::optional<QString> expected;
  } cases[] = {
      {"extracts/a.png", folder + "/extracts/a.png"},
      {" a.png ", folder + "/a.png"},
      {"/old/data/study_sets/s1/extracts/a.png", folder + "/extracts/a.png"},
      {folder + "/a.png", folder + "/a.png"},
      {"", std::nullopt},
      {"../secret.png", std::nullopt},
      {"extracts/../../secret.png", std::nullopt},
      {data.filePath("secret.png"), std::nullopt},
      {"/old/data/study_sets/other/a.png", std::nullopt},
      {"link.png", std::nullopt},
  };
  for (const auto& [stored, expected] : cases)
    EXPECT_EQ(Resolver::resolveInside(stored, folder), expected) << stored.toStdString();
}

TEST(StudySetPathRulesTest, ResourceFoldersAndNames) {
  EXPECT_EQ(Resources::directoryFor(setDir, "ex_page_picture", windows),
            R"(D:\kdata\study_sets\S1\resources\ex_page_picture)");
  // A character that Windows forbids in names becomes an underscore, and a blank type falls back
  // to "file", so a resource never lands directly in the resources folder.
  EXPECT_EQ(Resources::directoryFor(setDir, "a:b", windows), R"(D:\kdata\study_sets\S1\resources\a_b)");
  EXPECT_EQ(Resources::directoryFor(setDir, "  ", windows), R"(D:\kdata\study_sets\S1\resources\file)");
  EXPECT_TRUE(Resources::isLegacySyncPath(R"(C:\x\.sync\a.png)"));
  // The .sync folder must match as a whole segment, not as the beginning of a longer name.
  EXPECT_FALSE(Resources::isLegacySyncPath(R"(C:\x\.synced\a.png)"));
  // A blank extension stays empty instead of becoming a lone dot; others get exactly one dot and
  // lower case.
  EXPECT_EQ(Resources::_normalizeExtension(" "), "");
  EXPECT_EQ(Resources::_normalizeExtension("PNG"), ".png");
  EXPECT_EQ(Resources::_normalizeExtension(".JPG"), ".jpg");
}

TEST(StudySetPathRulesTest, CanvasScopesAndLayersFollowTheCopiedIds) {
  // Each map leads from an old id to the id of its copy. Names whose id is not in the map come
  // through unchanged.
  const CanvasScopeFileName::IdMap contents{{"c1", "C1"}};
  const CanvasScopeFileName::IdMap mindMaps{{"m1", "M1"}};
  const CanvasScopeFileName::IdMap layers{{"mindmap-layer::m1", "L"}, {"l1", "L1"}};
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("mindmap::m1", contents, mindMaps), "mindmap::M1");
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("mindmap::m9", contents, mindMaps), "mindmap::m9");
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("mindmap::", contents, mindMaps), "mindmap::");
  // Here the id stands between a fixed prefix and the .canvas suffix, and only that middle part is
  // exchanged.
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("__card_canvas__c1.canvas", contents, mindMaps),
            "__card_canvas__C1.canvas");
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("__card_canvas__c9.canvas", contents, mindMaps),
            "__card_canvas__c9.canvas");
  EXPECT_EQ(CanvasScopeFileName::remapFilePathName("docs/a.pdf", contents, mindMaps), "docs/a.pdf");
  EXPECT_EQ(CanvasScopeFileName::remapLayerId("l1", layers, mindMaps), "L1");
  // A direct entry in the layer map wins over the mind map id inside the name. Without such an
  // entry, as in the next check, the id after "::" is translated through mindMaps.
  EXPECT_EQ(CanvasScopeFileName::remapLayerId("mindmap-layer::m1", layers, mindMaps), "L");
  EXPECT_EQ(CanvasScopeFileName::remapLayerId("mindmap-layer::m1", {}, mindMaps), "mindmap-layer::M1");
  EXPECT_EQ(CanvasScopeFileName::remapLayerId("other", layers, mindMaps), "other");
}

TEST(StudySetPathRulesTest, RouteArgumentsNameTheirStudySet) {
  const StudySet set{.id = "s", .name = "n", .dir = ""};
  EXPECT_EQ(resolveStudySetRouteArgs(set).id, "s");
  EXPECT_EQ(resolveStudySetRouteArgs(StudySetDetailAccessArgs{.studySet = set, .passwordVerified = true}).id, "s");
  // An argument of any other type throws instead of yielding an empty set.
  EXPECT_THROW(resolveStudySetRouteArgs(42), std::invalid_argument);
}

}  // namespace
