/*
 * Checks the parts that make up a study set package: the checksum over its folder, the encryption
 * of its data and its manifest. The checksum chains one line per file in a fixed order, so it is
 * the same on each platform, and the manifest carries it as md5Checksum. Expected digests are
 * either constants or rebuilt step by step with Qt's own hashes. The manifest tests start from one
 * valid document and change a field at a time to see which refusal comes back.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "import_export/encryption_utils.h"
#include "import_export/export_manifest.h"
#include "import_export/md5_utils.h"
#include "support/write_file.h"
#include "support/run_task.h"
#include "base/format_error.h"

namespace {

using tk::test::run;
using tk::test::writeFile;

QString checksumOf(const QString& root) {
  // The manifest stores this checksum, so counting the manifest would change the very value it has
  // to hold.
  return run(MD5Utils::calculateDirectoryMD5(root, {QStringLiteral("manifest.json")}));
}

// Accepted as it stands, so in the tests below a refusal can come only from the field they change.
tk::Json validManifest() {
  return tk::json::parse(std::string_view(R"({"version":"1.0.0","format":"vorazo_study_set","format_version":2,
    "generated_at":"2026-01-02T03:04:05.678Z","generator":"Vorazo",
    "project_id":"0f8fad5b-d9cb-469f-a165-70867728950e","project_name":"集",
    "study_set":{"name":"集","tags":["a"],"cover_path":null,"is_protected":false,"password_salt":null,
    "password_hash":null},"database":{"file":"database/data.enc","initialization_vector":"AAAAAAAAAAAAAAAAAAAAAA=="},
    "documents":"documents/","database_tables":["StudyDocuments"],"md5Checksum":"x","content_schema_version":11})"));
}

// An empty string means the manifest was accepted; otherwise it is the text of the refusal.
QString readFailure(const tk::Json& manifest) {
  try {
    ExportManifest::fromJson(manifest);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

TEST(PackageChecksumTest, KnownTreesGiveTheKnownDigests) {
  QTemporaryDir root;
  writeFile(root.filePath("manifest.json"), "{}");
  // With the manifest left out there is no file to count, and the result is the MD5 of empty
  // input, the value the chain starts from.
  EXPECT_EQ(checksumOf(root.path()), "d41d8cd98f00b204e9800998ecf8427e");
  writeFile(root.filePath("a.txt"), "abc");
  EXPECT_EQ(MD5Utils::fileMD5(root.filePath("a.txt")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(checksumOf(root.path()), "1d90c7da5e369398ad0cd52f1d544610");
  // A manifest.json deeper in the tree is left out too.
  writeFile(root.filePath("documents/manifest.json"), "other");
  EXPECT_EQ(checksumOf(root.path()), "1d90c7da5e369398ad0cd52f1d544610");
  // The digest is the same apart from its upper case letters, so the comparison is case-sensitive
  // and both sides must be lower case hex.
  EXPECT_FALSE(MD5Utils::verifyMD5("1D90C7DA5E369398AD0CD52F1D544610", checksumOf(root.path())));
}

TEST(PackageChecksumTest, OnlyNamesOrderAndContentCount) {
  QTemporaryDir root;
  writeFile(root.filePath("b/x.txt"), "1");
  writeFile(root.filePath("c/y.txt"), "2");
  const QString before = checksumOf(root.path());
  // Same sorted order, other folder: the chain sees only base names.
  QDir().mkpath(root.filePath("bb"));
  ASSERT_TRUE(QFile::rename(root.filePath("b/x.txt"), root.filePath("bb/x.txt")));
  EXPECT_EQ(checksumOf(root.path()), before);
  writeFile(root.filePath("bb/x.txt"), "3");
  EXPECT_NE(checksumOf(root.path()), before);
}

TEST(PackageChecksumTest, BackslashOrderHoldsOnEveryPlatform) {
  // "a-b/z" sorts before "a/z" with "/" but after it with "\".
  QTemporaryDir root;
  writeFile(root.filePath("a/z1"), "1");
  writeFile(root.filePath("a-b/z2"), "2");
  // A file adds its base name, a colon and the hex MD5 of its content.
  const QByteArray lineOne = "z1:" + QCryptographicHash::hash("1", QCryptographicHash::Md5).toHex();
  const QByteArray lineTwo = "z2:" + QCryptographicHash::hash("2", QCryptographicHash::Md5).toHex();
  QByteArray digest = QCryptographicHash::hash({}, QCryptographicHash::Md5);
  // Each link hashes the previous raw digest, not its hex text, followed by the next line. "-" is
  // 0x2D and "\" is 0x5C, so "a-b" comes before "a" and lineTwo goes in first; with "/" at 0x2F
  // the outcome would be the same only if "-" also sorted lower in that comparison.
  digest = QCryptographicHash::hash(digest + lineTwo, QCryptographicHash::Md5);
  digest = QCryptographicHash::hash(digest + lineOne, QCryptographicHash::Md5);
  EXPECT_EQ(checksumOf(root.path()), QString::fromLatin1(digest.toHex()));
}

TEST(PackageChecksumTest, AMissingRootIsNamed) {
  EXPECT_THROW(
      {
        try {
          checksumOf("/nonexistent/vorazo-root");
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "目录不存在: /nonexistent/vorazo-root");
          // The inner catch checks the text, then has to throw again, or EXPECT_THROW would see no
          // exception and fail.
          throw;
        }
      },
      std::runtime_error);
}

TEST(PackageEncryptionTest, RoundTripAndTheKnownKey) {
  const QByteArray key = EncryptionUtils::deriveAesKeyFromString("plum-tiger-wave");
  // The key is the plain SHA-256 of the text, 32 bytes with no salt; changing the derivation would
  // make existing packages unreadable.
  EXPECT_EQ(key.toHex(), QCryptographicHash::hash("plum-tiger-wave", QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(EncryptionUtils::generateIV().size(), 16);
  EXPECT_NE(EncryptionUtils::generateIV(), EncryptionUtils::generateIV());
  // A fixed IV: under a wrong key the last block ends in what reads as
  // valid padding for one IV in about 256, and decrypts without an error.
  const QByteArray iv(16, '\x07');
  const QByteArray cipher = EncryptionUtils::encryptAes("{\"tables\":{}}", iv, key);
  // The 13 bytes of text are padded up to a full AES block of 16, so the length is a multiple of
  // the block size.
  EXPECT_EQ(cipher.size() % 16, 0);
  EXPECT_EQ(EncryptionUtils::decryptAes(cipher, iv, key), "{\"tables\":{}}");
  EXPECT_THROW(EncryptionUtils::decryptAes(cipher, iv, EncryptionUtils::deriveAesKeyFromString("other")),
               std::runtime_error);
  // An IV that is not 16 bytes long is refused, not padded or cut.
  EXPECT_THROW(EncryptionUtils::decryptAes(cipher, "short", key), std::runtime_error);
}

TEST(PackageManifestTest, WritesItsKeysInOrderAndReadsThemBack) {
  const auto manifest = ExportManifest::fromJson(validManifest());
  EXPECT_EQ(manifest.projectName, "集");
  EXPECT_EQ(manifest.generatedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
  QStringList keys;
  // Kept in a variable because items() refers to the object it was called on, and a temporary
  // could be gone before the loop runs.
  const tk::Json written = manifest.copyWith("sum").toJson();
  for (const auto& [key, value] : written.items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, QStringList({"version", "format", "format_version", "generated_at", "generator", "project_id",
                               "project_name", "study_set", "database", "documents", "database_tables", "md5Checksum",
                               "content_schema_version"}));
  EXPECT_EQ(manifest.copyWith("sum").toJson()["md5Checksum"], "sum");
  // The milliseconds and the trailing Z have to survive the way through QDateTime, or a rewritten
  // manifest would differ from the one read.
  EXPECT_EQ(manifest.toJson()["generated_at"], "2026-01-02T03:04:05.678Z");
}

TEST(PackageManifestTest, RefusalsNameTheirReason) {
  struct Case {
    std::function<void(tk::Json&)> change;
    QString message;
  };
  // A wrong type counts as much as a wrong value: 2.0 is refused where the integer 2 is accepted,
  // and an empty generator gets the same kind of message as a missing key.
  const std::vector<Case> cases = {
      {[](tk::Json& m) { m["format_version"] = 3; }, "不支持的学习集导出包格式或版本"},
      {[](tk::Json& m) { m["format_version"] = 2.0; }, "不支持的学习集导出包格式或版本"},
      {[](tk::Json& m) { m["format"] = "other"; }, "不支持的学习集导出包格式或版本"},
      {[](tk::Json& m) { m.erase("database_tables"); }, "学习集导出包缺少数据库表清单"},
      {[](tk::Json& m) { m["generator"] = ""; }, "学习集导出包缺少必需字段: generator"},
      {[](tk::Json& m) { m["study_set"] = "x"; }, "学习集导出包字段格式错误: study_set"},
      {[](tk::Json& m) { m["study_set"]["name"] = ""; }, "学习集导出包缺少学习集名称"},
      {[](tk::Json& m) { m["study_set"]["cover_path"] = 5; }, "学习集导出包学习集信息不完整"},
      {[](tk::Json& m) { m["study_set"].erase("is_protected"); }, "学习集导出包学习集信息不完整"},
      {[](tk::Json& m) { m["database"]["initialization_vector"] = ""; }, "学习集导出包缺少数据库加密向量"},
      {[](tk::Json& m) { m.erase("documents"); }, "学习集导出包缺少必需字段: documents"},
      {[](tk::Json& m) { m.erase("md5Checksum"); }, "学习集导出包缺少必需字段: md5Checksum"},
  };
  for (const auto& c : cases) {
    // The change edits the manifest in place, so each case needs a fresh one.
    tk::Json manifest = validManifest();
    c.change(manifest);
    EXPECT_EQ(readFailure(manifest), c.message);
  }
  // Lower format versions are still readable; only the 3 above is too new.
  for (const int version : {0, 1}) {
    tk::Json manifest = validManifest();
    manifest["format_version"] = version;
    EXPECT_EQ(readFailure(manifest), "");
  }
}

TEST(PackageManifestTest, ContentSchemaVersionFallsBackToOne) {
  const std::vector<std::pair<tk::Json, qint64>> cases = {
      {nullptr, 1}, {0, 1}, {-5, 1}, {"abc", 1}, {"7", 7}, {7, 7}, {11, 11}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(ExportManifest::_parseIntWithDefault(value), expected);
  tk::Json manifest = validManifest();
  manifest.erase("content_schema_version");
  // A missing cover_path is allowed and reads as no cover, whereas one of the wrong type, such as
  // 5, is refused above.
  manifest["study_set"].erase("cover_path");
  const auto read = ExportManifest::fromJson(manifest);
  EXPECT_EQ(read.contentSchemaVersion, 1);
  EXPECT_FALSE(read.studySet.coverPath.has_value());
}

}  // namespace
