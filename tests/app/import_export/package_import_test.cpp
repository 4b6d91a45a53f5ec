/*
 * Packs a seeded study set into an archive with encrypted rows, imports it and compares rows,
 * files and messages with what stood before. Each test starts from one source set that SetUp
 * writes to the database and to a folder of its own. exportSource turns that set into a package
 * and importFile feeds a package back with a scripted answer to the conflict question. For altered
 * packages, fixturePackage decrypts the source's own export, lets the test change the JSON and has
 * a Python script pack it again. Many tests then look at the sets and temporary folders for
 * leftovers.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"
#include "controllers/study_controller.h"
#include "import_export/encryption_utils.h"
#include "import_export/export_manager_impl.h"
#include "import_export/export_manifest.h"
#include "import_export/import_manager.h"
#include "import_export/study_set_import_debris_cleanup.h"
#include "import_export/study_set_staging_folder.h"
#include "import_export/study_set_package_tables.h"
#include "support/program_folder.h"
#include "support/scripted_file_operations.h"
#include "support/write_file.h"
#include "support/scoped_preferences.h"
#include "toolkit/archive/zip_file_archive.h"
#include "toolkit/archive/zip_reader.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

namespace {

using tk::test::run;
using tk::test::writeFile;

// The exporter, the importer, the packing script and sourceDatabase share this value. The AES key
// is derived from it, so a package packed under another one could not be decrypted here.
const QString kPassphrase = QStringLiteral("plum-tiger-wave");

// Without braces the id can serve as it is for a row key, a folder name and a file name.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Folder entries such as "database/" are listed too. Sorting makes the result independent of the
// order in which the exporter wrote the entries.
QStringList entriesOf(const QString& archivePath) {
  tk::ZipFileArchive archive(archivePath);
  QStringList names;
  for (qint64 i = 0; i < archive.entryCount(); ++i) names << archive.entry(i).name;
  names.sort();
  return names;
}

// A missing entry gives empty bytes and no failure here; the caller notices when it parses or
// decrypts the content.
QByteArray entryContent(const QString& archivePath, const QString& name) {
  QFile file(archivePath);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return tk::ZipReader::readFirstEntry(file.readAll(), [&](const QString& n) { return n == name; }).value_or("");
}

// An SQL executor that records every query it forwards.
class RecordingExecutor final : public tk::SqlExecutor {
 public:
  // Holds a reference, so the inner executor has to outlive this one.
  explicit RecordingExecutor(tk::SqlExecutor& inner) : _inner(inner) {}
  QCoro::Task<tk::SqlRows> query(QString sql, tk::SqlArgs args) override {
    // The text is copied into the call, not moved, because it is recorded afterwards. A query that
    // throws leaves no record.
    auto rows = co_await _inner.query(sql, std::move(args));
    queries.push_back({sql, qsizetype(rows.size())});
    co_return rows;
  }
  QCoro::Task<tk::SqlResult> execute(QString sql, tk::SqlArgs args) override { return _inner.execute(sql, args); }
  QCoro::Task<std::vector<tk::SqlResult>> batch(std::vector<tk::SqlStatement> statements) override {
    return _inner.batch(std::move(statements));
  }
  void afterCommit(std::function<void()> action) override { _inner.afterCommit(std::move(action)); }
  // The body is handed the executor that the inner one chooses, so queries made inside a
  // transaction bypass this recorder.
  QCoro::Task<void> atomically(std::function<QCoro::Task<void>(tk::SqlExecutor&)> body) override {
    return _inner.atomically(std::move(body));
  }
  // SQL text and number of rows returned, in the order in which the queries finished.
  std::vector<std::pair<QString, qsizetype>> queries;

 private:
  tk::SqlExecutor& _inner;
};

// GoogleTest builds a new fixture for each test, so every test gets a source set with a fresh id
// and hence a folder of its own.
class PackageImportTest : public ReposTest {
 protected:
  void SetUp() override {
    tk::Container::instance().put(controller);
    folder = run(AppPaths::studySetsDirectoryAsync()) + "/" + source.id;
    // The row holds the absolute path, while the package holds it relative to the set's folder. It
    // has to be set before the insert below, which stores it.
    source.coverPath = folder + "/.meta/cover.png";
    ASSERT_TRUE(run(StudySetRepos().insertAsync(source, *database())));
    writeFile(folder + "/a.pdf", "%PDF-1.4 a");
    writeFile(folder + "/.meta/cover.png", "png");
    writeFile(folder + "/.undo/old.png", "undo");
    insertContent(source.id);
  }
  // The container outlives the fixture; a controller left in it would still be there when the next
  // test starts.
  void TearDown() override { tk::Container::instance().remove<StudyController>(true); }

  // The ids are fixed and refer to one another: card1 is named by its content, the link and the
  // review card, map1 by the node, the layer and the stroke. A test can thus tell whether an
  // import renamed an object together with the references to it.
  void insertContent(const QString& studySetId) {
    using tk::test::insertRow;
    const std::string s = studySetId.toStdString();
    // The set's column is spelt studysetId for some tables and studySetId for others. The second
    // pageOrder entry points at the ExPages row inserted next.
    insertRow("StudyDocuments", {{"studysetId", s}, {"filePathName", "a.pdf"}, {"type", 0},
                                 {"pageOrder", R"(["pdf:1","ex:ex1"])"}});
    insertRow("ExPages", {{"id", "ex1"}, {"studySetId", s}, {"filePathName", "a.pdf"}, {"picturePath", ".undo/old.png"}});
    insertRow("DocCards", {{"id", "card1"}, {"studysetId", s}, {"contentIds", R"(["content1"])"}});
    insertRow("DocCardContents", {{"id", "content1"}, {"cardId", "card1"}, {"studysetId", s}, {"filePathName", "a.pdf"}});
    insertRow("HyperLinks", {{"id", "link1"}, {"studysetId", s}, {"linkCardId", "card1"}});
    insertRow("MindMaps", {{"id", "map1"}, {"studySetId", s}, {"name", "m"}, {"isMaster", 1}});
    // The empty parentId matters: the copy made by an import must hold null there.
    insertRow("MindMapNodes", {{"id", "node1"}, {"studySetId", s}, {"mindMapId", "map1"}, {"parentId", ""}});
    insertRow("DocumentLayers", {{"id", "layer1"}, {"studySetId", s}, {"filePathName", "mindmap::map1"}});
    // Here the map's id sits inside longer texts, behind a prefix. An import that replaced just
    // whole values equal to an id would leave both fields pointing at the old map.
    insertRow("DrawPaths", {{"id", "stroke1"}, {"studySetId", s}, {"filePathName", "mindmap::map1"},
                            {"layerId", "mindmap-layer::map1"}, {"points", "[]"}});
    insertRow("ReviewCardGroups", {{"id", "group1"}, {"studySetId", s}, {"name", "g"}});
    insertRow("ReviewCards", {{"id", "rc1"}, {"groupId", "group1"}, {"studySetId", s}, {"studyCardId", "card1"}});
    // This row names no set, only its review card, so finding the records of a set means going
    // through rc1.
    insertRow("ReviewRecords", {{"id", "r1"}, {"reviewCardId", "rc1"}, {"reviewedAt", 1}, {"difficulty", 1}});
  }

  // Each call writes to the same path, so a later export replaces the package of an earlier one.
  // The set is read from the database first and must still exist there.
  QString exportSource() {
    const QString path = output.filePath("set.qv");
    auto stored = run(StudySetRepos().getAsync(source.id));
    // A finished export answers with the path it was given. Each progress report becomes one text,
    // so a fraction of 0.05 gives "0.05 " followed by the stage name.
    EXPECT_EQ(run(ExportManagerImpl(kPassphrase).exportProject(
                  [this](double fraction, QString stage) { stages << QStringLiteral("%1 %2").arg(fraction).arg(stage); },
                  path, *stored, {})),
              path);
    return path;
  }

  // Returns whether the import went through. The answer counts when the package's set already
  // exists; with generateNewId it has no effect, which is why some tests pass cancel there and
  // still expect success.
  bool importFile(const QString& path, ImportConflictResolution answer = ImportConflictResolution::importAsCopy,
                  bool generateNewId = false) {
    auto importer = std::make_shared<ImportManager>(kPassphrase);
    return run(importer->importProject(
        path, {.refreshStudySets = false,
               .showFailureMessage = false,
               .generateNewStudySetId = generateNewId,
               .confirm = [answer](QString name) -> QCoro::Task<std::optional<ImportConflictResolution>> {
                 EXPECT_EQ(name, "源");
                 co_return answer;
               }}));
  }

  // Trashed sets are included, as nothing filters on trashedAt. The id breaks ties between sets
  // created at the same time.
  QStringList setIds() {
    QStringList ids;
    for (const auto& row : query("SELECT id FROM StudySets ORDER BY creationTime, id")) {
      ids << tk::json::toText(row["id"]);
    }
    return ids;
  }

  // A table name cannot be bound as an SQL parameter, so it goes into the text. The condition
  // differs by table and takes the set's id as its one argument.
  QStringList idsOf(const QString& table, const QString& studySetId) {
    QStringList ids;
    for (const auto& row : query(QStringLiteral("SELECT id FROM %1 WHERE %2").arg(table,
                                     StudySetPackageTables::studySetCondition(table)),
                                 {studySetId.toStdString()})) {
      ids << tk::json::toText(row["id"]);
    }
    return ids;
  }

  // The package made by the fixture script from the source's own export,
  // with one change to its manifest or database.
  QString fixturePackage(const std::function<void(tk::Json& contents)>& change) {
    // The two helpers each make an export of their own. The list of files names a.pdf alone, so
    // unlike a real export the package is given no cover.
    tk::Json contents = {{"manifest", sourceManifest()}, {"database", sourceDatabase()}, {"files", {{"a.pdf", "%PDF"}}}};
    // The checksum and the block with the initialization vector describe the exporter's archive
    // and would not fit the repacked one. They go before the change runs, so that a test still has
    // the last word on the manifest.
    contents["manifest"].erase("md5Checksum");
    contents["manifest"].erase("database");
    change(contents);
    const QString contentsPath = output.filePath("contents.json");
    writeFile(contentsPath, tk::json::dump(contents).toUtf8());
    // A new name for each package, so a test can make several without one replacing another.
    const QString path = output.filePath(newId() + ".qv");
    QProcess script;
    script.start("python3", {tk::test::fromProgramFolder(VORAZO_TEST_SOURCE_DIR "/app/import_export/make_package.py"), contentsPath, path, kPassphrase});
    // These checks do not stop the test: a script that fails shows its error output here, and the
    // import of the absent or partial package fails after it.
    EXPECT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    return path;
  }
  tk::Json sourceManifest() {
    return tk::json::parse(QString::fromUtf8(entryContent(exportSource(), "manifest.json")));
  }
  tk::Json sourceDatabase() {
    // The manifest and the encrypted data have to come from the same export, because the manifest
    // carries the initialization vector the data was encrypted with. Hence one path for both
    // reads.
    const QString path = exportSource();
    const auto manifest = ExportManifest::fromJson(tk::json::parse(QString::fromUtf8(entryContent(path, "manifest.json"))));
    return tk::json::parse(QString::fromUtf8(
        EncryptionUtils::decryptAes(entryContent(path, "database/data.enc"),
                                    QByteArray::fromBase64(manifest.database.initializationVector.toLatin1()),
                                    EncryptionUtils::deriveAesKeyFromString(kPassphrase))));
  }

  // Hidden entries are not listed, as the filter lacks QDir::Hidden.
  QStringList leftInTemporaryFolder() {
    return QDir(run(AppPaths::temporaryDirectoryAsync("study_set_package"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  // Declared before the controller, so it is in place when the controller is built and goes away
  // after the controller's own member is released.
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> controller = std::make_shared<StudyController>();
  // dir starts empty, so a dir found filled after an import was written by that import. The name
  // is what the confirm callback and the copy's suffix are checked against.
  StudySet source{.id = newId(), .name = "源", .dir = "", .ownerAccountId = "guest_local", .tags = {"t"}};
  QString folder;
  QTemporaryDir output;
  QStringList stages;
};

TEST_F(PackageImportTest, TheExportHoldsTheManifestTheRowsAndTheReferencedFiles) {
  const QString path = exportSource();
  // The .undo file from SetUp is absent, while the hidden .meta folder is packed.
  EXPECT_EQ(entriesOf(path), QStringList({"database/", "database/data.enc", "documents/", "documents/.meta/",
                                          "documents/.meta/cover.png", "documents/a.pdf", "manifest.json"}));
  const tk::Json manifest = tk::json::parse(QString::fromUtf8(entryContent(path, "manifest.json")));
  EXPECT_EQ(manifest["project_id"], source.id.toStdString());
  EXPECT_EQ(manifest["study_set"]["cover_path"], ".meta/cover.png");
  EXPECT_EQ(manifest["content_schema_version"], 11);
  const tk::Json data = sourceDatabase();
  // insertContent fills twelve tables, so tables without rows must be listed in the export as
  // well.
  EXPECT_EQ(data["tables"].size(), 22u);
  EXPECT_EQ(data["tables"]["ReviewRecords"].size(), 1u);
  // A file below .undo is not packaged; its reference stays as it was.
  EXPECT_EQ(data["tables"]["ExPages"][0]["picturePath"], ".undo/old.png");
  // Two exports have run by now, one of them inside sourceDatabase: the front comes from the first
  // and the back from the second.
  EXPECT_EQ(stages.front(), "0.05 正在生成数据...");
  EXPECT_EQ(stages.back(), "1 导出完成！");
  EXPECT_EQ(leftInTemporaryFolder(), QStringList());
}

// The fixture puts nothing into TextOrPictureInfos, so the 300 rows inserted here are the whole
// table for this set.
TEST_F(PackageImportTest, RowsAreScannedInPagesAndFetchedInBoundedBatches) {
  const std::string s = source.id.toStdString();
  for (int i = 0; i < 300; ++i) {
    tk::test::insertRow("TextOrPictureInfos", {{"id", "t" + std::to_string(i)}, {"studySetId", s}, {"data", "x"}});
  }
  RecordingExecutor recording(*database());
  const auto rows = run(ExportManagerImpl::_queryTableRowsAsync(recording, source.id, "TextOrPictureInfos"));
  EXPECT_EQ(rows.size(), 300u);
  std::vector<qsizetype> pages;
  int fetches = 0;
  for (const auto& [sql, count] : recording.queries) {
    if (sql.startsWith("SELECT rowid AS exportRowId")) pages.push_back(count);
    if (sql.startsWith("SELECT * FROM")) ++fetches;
  }
  // The scan goes on until a page comes back empty instead of stopping at a short one: 128 + 128 +
  // 44 = 300, then a page of 0. Each of the three filled pages leads to one fetch.
  EXPECT_EQ(pages, std::vector<qsizetype>({128, 128, 44, 0}));
  EXPECT_EQ(fetches, 3);
}

TEST_F(PackageImportTest, ACopyGetsNewIdsEverywhereAndTheSuffixedName) {
  const QString path = exportSource();
  ASSERT_TRUE(importFile(path, ImportConflictResolution::importAsCopy));
  const QStringList sets = setIds();
  ASSERT_EQ(sets.size(), 2);
  // Takes whichever of the two ids is not the source's. Were the source's id gone, the copy would
  // be an empty text and the lookup below would find no set.
  const QString copy = sets.contains(source.id) ? (sets[0] == source.id ? sets[1] : sets[0]) : QString();
  const auto stored = run(StudySetRepos().getAsync(copy));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "源 副本");
  EXPECT_EQ(stored->tags, QStringList{"t"});
  const QString copyFolder = run(AppPaths::studySetsDirectoryAsync()) + "/" + copy;
  EXPECT_EQ(stored->coverPath, copyFolder + "/.meta/cover.png");
  EXPECT_TRUE(QFile::exists(copyFolder + "/a.pdf"));
  // The records are reached through their review card, so one record under the copy also shows
  // that the reference to the card was renamed along with it.
  for (const QString& table : {"DocCards", "DocCardContents", "MindMaps", "DrawPaths", "ReviewCards", "ReviewRecords"}) {
    const QStringList ids = idsOf(table, copy);
    ASSERT_EQ(ids.size(), 1) << table.toStdString();
    EXPECT_FALSE(idsOf(table, source.id).contains(ids.front())) << table.toStdString();
  }
  const QString map = idsOf("MindMaps", copy).front();
  const auto stroke = query("SELECT filePathName, layerId FROM DrawPaths WHERE studySetId = ?", {copy.toStdString()});
  // The new map id must appear behind both prefixes, matching the MindMaps row of the copy.
  EXPECT_EQ(stroke[0]["filePathName"], ("mindmap::" + map).toStdString());
  EXPECT_EQ(stroke[0]["layerId"], ("mindmap-layer::" + map).toStdString());
  const auto node = query("SELECT parentId FROM MindMapNodes WHERE studySetId = ?", {copy.toStdString()});
  EXPECT_TRUE(node[0]["parentId"].is_null());
  const auto link = query("SELECT linkCardId FROM HyperLinks WHERE studysetId = ?", {copy.toStdString()});
  EXPECT_EQ(tk::json::toText(link[0]["linkCardId"]), idsOf("DocCards", copy).front());
  EXPECT_EQ(leftInTemporaryFolder(), QStringList());
}

TEST_F(PackageImportTest, AnOverwriteReplacesRowsAndFilesAndKeepsTheId) {
  const QString path = exportSource();
  // Added after the export, this row and the file below are not in the package. Both must be gone
  // later, which tells a replacement from a merge.
  tk::test::insertRow("MindMaps", {{"id", "later"}, {"studySetId", source.id.toStdString()}, {"name", "l"}});
  writeFile(folder + "/later.txt", "later");
  ASSERT_TRUE(importFile(path, ImportConflictResolution::overwrite));
  EXPECT_EQ(setIds(), QStringList{source.id});
  const QStringList maps = idsOf("MindMaps", source.id);
  ASSERT_EQ(maps.size(), 1);
  // The set keeps its id, but its rows are given new ones even in an overwrite.
  EXPECT_NE(maps.front(), "map1");
  EXPECT_TRUE(QFile::exists(folder + "/a.pdf"));
  EXPECT_FALSE(QFile::exists(folder + "/later.txt"));
  const auto stored = run(StudySetRepos().getAsync(source.id));
  EXPECT_EQ(stored->dir, folder);
  EXPECT_EQ(stored->coverPath, folder + "/.meta/cover.png");
  // One folder left means that neither the staging folder nor the replaced one stayed behind.
  EXPECT_EQ(QDir(run(AppPaths::studySetsDirectoryAsync())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{source.id});
}

TEST_F(PackageImportTest, ACancelChangesNothingAndLeavesATrashedSetInTheTrash) {
  const QString path = exportSource();
  // Set directly in the database after the export, so the package knows nothing of the trash. The
  // import still meets the set as a conflict: otherwise cancel would not stop it.
  execute("UPDATE StudySets SET trashedAt = 5 WHERE id = ?", {source.id.toStdString()});
  EXPECT_FALSE(importFile(path, ImportConflictResolution::cancel));
  EXPECT_EQ(setIds(), QStringList{source.id});
  EXPECT_TRUE(run(StudySetRepos().getAsync(source.id))->trashedAt.has_value());
  EXPECT_EQ(idsOf("MindMaps", source.id), QStringList{"map1"});
}

TEST_F(PackageImportTest, AFailedOverwriteLeavesTheOldSetAndNoStaging) {
  // An empty linkCardId gives the importer no object to map to a new id, so the import breaks off
  // over the rows.
  const QString path = fixturePackage([](tk::Json& contents) { contents["database"]["tables"]["HyperLinks"][0]["linkCardId"] = ""; });
  EXPECT_FALSE(importFile(path, ImportConflictResolution::overwrite));
  EXPECT_TRUE(messages.contains("静默导入学习集失败：导入副本时缺少对象 ID"));
  // A completed overwrite would have given the map a new id, so finding map1 shows that the old
  // rows are still the ones in place.
  EXPECT_EQ(idsOf("MindMaps", source.id), QStringList{"map1"});
  EXPECT_TRUE(QFile::exists(folder + "/a.pdf"));
  EXPECT_EQ(QDir(run(AppPaths::studySetsDirectoryAsync())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{source.id});
  EXPECT_EQ(leftInTemporaryFolder(), QStringList());
}

TEST_F(PackageImportTest, AFailedNewImportLeavesNoSetAndNoFolder) {
  const QString path = fixturePackage([](tk::Json& contents) { contents["database"]["tables"]["HyperLinks"][0]["linkCardId"] = ""; });
  // With a new id requested the overwrite answer is not used: the source set must stay untouched
  // beside the failed import.
  EXPECT_FALSE(importFile(path, ImportConflictResolution::overwrite, true));
  EXPECT_EQ(setIds(), QStringList{source.id});
  EXPECT_EQ(QDir(run(AppPaths::studySetsDirectoryAsync())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{source.id});
}

TEST_F(PackageImportTest, AFixturePackageImportsAsANewSetWithTheSampleName) {
  const QString path = fixturePackage([](tk::Json&) {});
  // cancel would end an import that asked, so success shows that no question was acted on.
  ASSERT_TRUE(importFile(path, ImportConflictResolution::cancel, true));
  EXPECT_EQ(setIds().size(), 2);
  // Both sets carry the plain name; the suffix belongs to importAsCopy.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM StudySets WHERE name = '源'")[0]["n"], 2);
}

// Each case changes one thing in an otherwise importable package and names the reason expected
// after the common prefix.
TEST_F(PackageImportTest, DamagedPackagesAreRefusedWithTheirReason) {
  struct Case {
    std::function<void(tk::Json&)> change;
    QString message;
  };
  // extra_entries, flip_byte, misstated_sizes and zero_entries are instructions to the packing
  // script. The other changes alter the manifest or the rows themselves.
  const std::vector<Case> cases = {
      {[](tk::Json& s) { s["extra_entries"] = {{"../evil.txt", "x"}}; }, "导入包包含非法文件路径: ../evil.txt"},
      {[](tk::Json& s) { s["flip_byte"] = true; }, "文件完整性校验失败！文件可能已损坏。"},
      {[](tk::Json& s) { s["manifest"]["format_version"] = 3; }, "不支持的学习集导出包格式或版本"},
      {[](tk::Json& s) { s["manifest"]["content_schema_version"] = 12; },
       "当前版本无法打开该学习集，请升级到 支持学习集内容结构 v12 的最新版本 或更高版本后再试"},
      {[](tk::Json& s) {
         // Only the manifest's list loses the two names; the rows stay in the database part. That
         // is enough for a refusal, and one message names both tables.
         auto& tables = s["manifest"]["database_tables"];
         tables.erase(std::remove(tables.begin(), tables.end(), "Tapes"), tables.end());
         tables.erase(std::remove(tables.begin(), tables.end(), "ExPages"), tables.end());
       },
       "学习集导出包缺少数据库表: Tapes, ExPages"},
      {[](tk::Json& s) { s["database"]["tables"].erase("Tapes"); }, "学习集导出包缺少数据库表数据: Tapes"},
      {[](tk::Json& s) { s["manifest"]["project_id"] = "../../x"; }, "学习集导出包项目 ID 无效"},
      {[](tk::Json& s) { s["database"]["tables"]["MindMaps"][0]["misnamed"] = "x"; },
       "学习集导出包数据库表 MindMaps 含未知列: misnamed"},
      {[](tk::Json& s) { s["database"]["tables"]["MindMaps"][0]["name\") VALUES (1); DROP TABLE StudySets; --"] = 1; },
       "学习集导出包数据库表 MindMaps 含未知列: name\") VALUES (1); DROP TABLE StudySets; --"},
      // Sizes that no data of the stated compressed size can hold.
      {[](tk::Json& s) { s["misstated_sizes"] = {{"documents/a.pdf", 0x7fffffff}}; }, "文件完整性校验失败！文件可能已损坏。"},
      {[](tk::Json& s) {
         // 2 << 20 is 2097152 bytes of zeros, which deflate to about 2 KB. Deflate expands at most
         // about 1032 times, so the stated 1 << 30, or 1073741824 bytes, cannot come out of it.
         s["zero_entries"] = {{"zeros.bin", 2 << 20}};
         s["misstated_sizes"] = {{"zeros.bin", 1 << 30}};
       },
       "文件完整性校验失败！文件可能已损坏。"},
      {[](tk::Json& s) { s["misstated_sizes"] = {{"documents/a.pdf", 2}}; }, "文件完整性校验失败！文件可能已损坏。"},
      // Zeros deflate about a thousandfold: a real bomb, sizes and all.
      {[](tk::Json& s) { s["zero_entries"] = {{"zeros.bin", 16 << 20}}; }, "导入包压缩比异常: zeros.bin"},
  };
  for (const auto& c : cases) {
    const QString path = fixturePackage(c.change);
    // Cleared for each case, so that a message of an earlier one cannot satisfy the check.
    messages.lines.clear();
    EXPECT_FALSE(importFile(path, ImportConflictResolution::importAsCopy, true)) << c.message.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("静默导入学习集失败：") + c.message)) << messages.lines.join("\n").toStdString();
  }
  // Checked once after the loop: a set or temporary file left by any of the cases would show here.
  EXPECT_EQ(setIds(), QStringList{source.id});
  EXPECT_EQ(leftInTemporaryFolder(), QStringList());
}

// This table may be missing when both the manifest's list and the data leave it out, unlike Tapes
// and ExPages in the cases above.
TEST_F(PackageImportTest, APackageWithoutGlyphsImports) {
  const QString path = fixturePackage([](tk::Json& contents) {
    contents["database"]["tables"].erase("BeautifiedHandwritingGlyphs");
    auto& tables = contents["manifest"]["database_tables"];
    tables.erase(std::remove(tables.begin(), tables.end(), "BeautifiedHandwritingGlyphs"), tables.end());
  });
  EXPECT_TRUE(importFile(path, ImportConflictResolution::cancel, true));
}

TEST_F(PackageImportTest, ColumnsAreMatchedWithoutCase) {
  const QString path = fixturePackage([](tk::Json& contents) {
    auto& map = contents["database"]["tables"]["MindMaps"][0];
    // The value moves to the upper-case key, so the row has one name column, not two that differ
    // in case.
    map["NAME"] = map["name"];
    map.erase("name");
  });
  ASSERT_TRUE(importFile(path, ImportConflictResolution::cancel, true));
  // Two rows: the source's own map and the imported one.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM MindMaps WHERE name = 'm'")[0]["n"], 2);
}

// At each stage of an import: whether the target's rows are there yet,
// and the files staged for it.
struct ImportSnapshot {
  QString stage;
  // Both counts cover the whole database, not just the imported set.
  qint64 studySets;
  qint64 mindMaps;
  // Paths relative to their staging folder, sorted.
  QStringList staged;
};

TEST_F(PackageImportTest, FilesAreStagedFirstAndTheRowsCommitLastBeforeTheMoveIntoPlace) {
  struct Case {
    const char* name;
    ImportConflictResolution answer;
    bool removeSourceFirst;
  };
  // The order matters. "new" deletes the source and brings it back under its own id, so that
  // "copy" has a set to export; "overwrite" then runs with two sets present, which the counts
  // taken before each import allow for.
  const std::vector<Case> cases = {{"new", ImportConflictResolution::overwrite, true},
                                   {"copy", ImportConflictResolution::importAsCopy, false},
                                   {"overwrite", ImportConflictResolution::overwrite, false}};
  const QString sets = run(AppPaths::studySetsDirectoryAsync());
  for (const Case& c : cases) {
    const QString path = exportSource();
    // After the export, which needs the set, and before the counts below, which are the state the
    // snapshots are compared with.
    if (c.removeSourceFirst) ASSERT_TRUE(run(controller->permanentlyDeleteStudySetAsync(source.id)));
    const qint64 setsBefore = query("SELECT COUNT(*) AS n FROM StudySets")[0]["n"];
    const qint64 mapsBefore = query("SELECT COUNT(*) AS n FROM MindMaps")[0]["n"];
    std::vector<ImportSnapshot> seen;
    auto importer = std::make_shared<ImportManager>(kPassphrase);
    const bool imported = run(importer->importProject(
        path, {.refreshStudySets = false,
               .showFailureMessage = false,
               .confirm = [&c](QString) -> QCoro::Task<std::optional<ImportConflictResolution>> { co_return c.answer; },
               .onProgress =
                   [&](double, QString stage) {
                     // Outside the transaction only: a query would wait for it.
                     if (stage != "正在复制学习集文件" && stage != "正在写入学习集数据") return;
                     QStringList staged;
                     // Staging folders are named by the set's id, an underscore and a suffix. A
                     // set's own folder is a UUID with hyphens, so the pattern passes it by.
                     for (const QString& name : QDir(sets).entryList({"*_*"}, QDir::Dirs)) {
                       // Without QDir::Hidden the walk would not enter .meta and the cover would
                       // be missing from the list.
                       QDirIterator files(sets + "/" + name, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                       while (files.hasNext()) staged << QDir(sets + "/" + name).relativeFilePath(files.next());
                     }
                     staged.sort();
                     seen.push_back({stage, query("SELECT COUNT(*) AS n FROM StudySets")[0]["n"],
                                     query("SELECT COUNT(*) AS n FROM MindMaps")[0]["n"], staged});
                   }}));
    ASSERT_TRUE(imported) << c.name << ": " << messages.lines.join("\n").toStdString();
    // At least one report of copying and one of writing.
    ASSERT_GE(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen.front().stage, "正在复制学习集文件") << c.name;
    EXPECT_EQ(seen.back().stage, "正在写入学习集数据") << c.name;
    // By the time writing is announced, every file has been staged.
    EXPECT_EQ(seen.back().staged, QStringList({".meta/cover.png", "a.pdf"})) << c.name;
    for (const auto& snapshot : seen) {
      // Even at the writing stage a query still sees the old counts, so the rows become visible
      // after that report.
      EXPECT_EQ(snapshot.studySets, setsBefore) << c.name << " " << snapshot.stage.toStdString();
      EXPECT_EQ(snapshot.mindMaps, mapsBefore) << c.name << " " << snapshot.stage.toStdString();
    }
    EXPECT_EQ(QDir(sets).entryList({"*_*"}, QDir::Dirs), QStringList()) << c.name;
    // Covers all sets, so a row still pointing at a staging folder would show for the copy as well
    // as for the source.
    for (const auto& row : query("SELECT id, dir, coverPath FROM StudySets")) {
      const QString id = tk::json::toText(row["id"]);
      EXPECT_EQ(tk::json::toText(row["dir"]), sets + "/" + id) << c.name;
      EXPECT_EQ(tk::json::toText(row["coverPath"]), sets + "/" + id + "/.meta/cover.png") << c.name;
    }
  }
}

TEST_F(PackageImportTest, AMoveIntoPlaceThatFailedAfterTheCommitIsFinishedByTheNextStart) {
  const QString sets = run(AppPaths::studySetsDirectoryAsync());
  // The first round deletes the source and ends with it imported again, which gives the second
  // round a set to overwrite.
  for (const bool overwrite : {false, true}) {
    const QString path = exportSource();
    if (overwrite) {
      writeFile(folder + "/later.txt", "later");
    } else {
      ASSERT_TRUE(run(controller->permanentlyDeleteStudySetAsync(source.id)));
    }
    {
      // The scripted operations are in force for this block alone; the cleanup further down needs
      // renames that work.
      tk::test::InstalledFileOperations files;
      files->renameFailures = {EACCES};
      // The import reports failure although its rows are committed: the set exists, with dir
      // naming the staging folder that holds its files.
      EXPECT_FALSE(importFile(path, ImportConflictResolution::overwrite));
    }
    const auto staged = run(StudySetRepos().getAsync(source.id));
    ASSERT_TRUE(staged.has_value()) << overwrite;
    EXPECT_TRUE(StudySetStagingFolder::isStagingOf(staged->dir, source.id)) << staged->dir.toStdString();
    EXPECT_TRUE(QFile::exists(staged->dir + "/a.pdf"));
    // Until the move is finished, the library leaves the row naming it.
    run(controller->reloadForCurrentAccountAsync());
    EXPECT_EQ(run(StudySetRepos().getAsync(source.id))->dir, staged->dir);
    // Does the outstanding move and brings dir and coverPath in line with the final folder.
    run(StudySetImportDebrisCleanup::finishInterruptedImportsAsync());
    const auto moved = run(StudySetRepos().getAsync(source.id));
    EXPECT_EQ(moved->dir, folder) << overwrite;
    EXPECT_EQ(moved->coverPath, folder + "/.meta/cover.png");
    QFile pdf(folder + "/a.pdf");
    EXPECT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), "%PDF-1.4 a");
    // In the overwrite round this file stood in the old folder, so finishing the move has to
    // replace that folder, not add to it.
    EXPECT_FALSE(QFile::exists(folder + "/later.txt"));
    EXPECT_EQ(QDir(sets).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{source.id});
  }
}

}  // namespace
