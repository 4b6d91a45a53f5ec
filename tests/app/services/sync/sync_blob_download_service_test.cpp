/*
 * Checks how SyncBlobDownloadService turns pulled changes into local files and rewritten payloads.
 * The first tests call its path and name helpers directly, without a server; the later ones seed
 * blobs on a test server, run the service over changes that refer to them, and inspect the
 * payloads, the set folder and the recorded requests. A change carries a payload with a path field
 * and a list of blob references, whose digest decides whether the received bytes are accepted.
 * Blobs must be seeded before the service runs, as seeding also yields the digest that the
 * reference needs.
 */
#include "services/sync/sync_blob_download_service.h"

#include "api/http/transport_error.h"
#include "api/models/sync_wire_reading.h"
#include "support/server_client_fixture.h"
#include "base/state_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;
using Ref = SyncBlobDownloadService::Ref;

// Builds an upsert in set-1. Tests that need another operation or object id overwrite the field
// afterwards.
PulledSyncChange changeOf(const QString& objectType, const tk::Json& payload, std::vector<Ref> refs,
                          const QString& objectId = QStringLiteral("object-1")) {
  PulledSyncChange change;
  change.studySetId = QStringLiteral("set-1");
  change.objectType = objectType;
  change.objectId = objectId;
  change.operation = QStringLiteral("upsert");
  change.payloadJson = tk::json::dump(payload);
  change.blobRefs = std::move(refs);
  return change;
}

// The header lets the bytes pass the service's PDF check. It adds 9 bytes, so the result is size +
// 9 long.
QByteArray pdfBytes(int size) {
  QByteArray bytes("%PDF-1.4\n");
  bytes.append(QByteArray(size, 'x'));
  return bytes;
}

// The hex digits are lower case; the redirect test converts them to upper case to show that the
// comparison ignores case.
QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Includes hidden files, so a leftover with a leading dot would also be found. Sorting is needed
// because the iterator promises no order.
QStringList filesUnder(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// Returns an empty string when nothing is thrown, so an action that wrongly succeeds fails the
// comparison with its expected message.
QString errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

// The local paths of payload paths that come from another device.
struct LocalPathCase {
  const char* objectType;
  const char* usage;
  // Payload key under which the path is stored; it differs by object type.
  const char* field;
  const char* payloadPath;
  const char* expected;  // relative to the set folder
};

class SyncBlobLocalPathTest : public ::testing::TestWithParam<LocalPathCase> {};

TEST_P(SyncBlobLocalPathTest, KeepsEveryFileInsideItsFolder) {
  const LocalPathCase& c = GetParam();
  const QString setDir = QStringLiteral("/data/study_sets/set-1");
  // The blob id and the MIME type together explain the fallback name b1.png in the table below.
  const Ref ref = {{"blobId", "b1"}, {"usage", c.usage}, {"mimeType", "image/png"}, {"sha256", "00"}};
  const tk::Json payload = {{c.field, c.payloadPath}};
  const QString local = SyncBlobDownloadService::_resolveLocalPath(ref, c.objectType, payload, setDir, c.usage);
  EXPECT_EQ(local, setDir + "/" + c.expected) << c.payloadPath;
}

INSTANTIATE_TEST_SUITE_P(
    RefusedAndAcceptedPaths, SyncBlobLocalPathTest,
    ::testing::Values(
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "resources/draw_object_picture/a.png",
                      "resources/draw_object_picture/a.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", R"(C:\x\a.png)",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "/x/a.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "../a.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "a/./b.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "a//b.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "assets/a.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", ".cache/a.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "a./b.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "CON.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "lpt1",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "a?.png",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "..", "resources/draw_object_picture/b1.png"},
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "../x", "resources/draw_object_picture/b1.png"},
        // A path that passes the segment test but lies outside the
        // picture's own resource folder goes into that folder.
        LocalPathCase{"TextOrPictureInfo", "draw_object_picture", "data", "note.db",
                      "resources/draw_object_picture/b1.png"},
        LocalPathCase{"StudySet", "study_set_cover", "coverPath", ".meta/cover.png", "resources/study_set_cover/b1.png"},
        LocalPathCase{"StudyDocument", "study_document_cover", "coverPathName",
                      "resources/study_document_cover/.meta/c.png", "resources/study_document_cover/.meta/c.png"},
        LocalPathCase{"StudyDocument", "study_document_file", "filePathName", R"(C:\Users\x\Lecture 1.pdf)",
                      "Lecture 1.pdf"},
        LocalPathCase{"StudyDocument", "study_document_file", "filePathName", "..", "b1.png"},
        LocalPathCase{"StudyDocument", "study_document_file", "filePathName", "../x", "x"},
        LocalPathCase{"StudyDocument", "study_document_file", "filePathName", "/etc/.profile", "b1.png"},
        LocalPathCase{"StudyDocument", "study_document_file", "filePathName", "ch/1.pdf", "ch/1.pdf"}));

TEST(SyncBlobFileNameTest, NamesBlobsByTheirTypeOrFileName) {
  const auto name = [](Ref ref) { return SyncBlobDownloadService::_blobBackedFileName(ref); };
  EXPECT_EQ(name({{"blobId", "b1"}, {"mimeType", "image/jpeg"}}), "b1.jpg");
  // The generic MIME type says nothing about the extension, so it comes from the file name, in
  // lower case: scan.PNG gives b1.png.
  EXPECT_EQ(name({{"blobId", "b1"}, {"mimeType", "application/octet-stream"}, {"fileName", "scan.PNG"}}), "b1.png");
  // A name that is just a dot and a word counts as having no extension.
  EXPECT_EQ(name({{"blobId", "b1"}, {"fileName", ".hidden"}}), "b1");
  // A slash in the id would create a folder, so it becomes an underscore.
  EXPECT_EQ(name({{"blobId", "a/b"}}), "a_b");
  // The name has 126 + 4 = 130 characters. The limit is 120 and the extension survives, so the
  // stem shrinks to 116.
  const QString longName = QString(126, 'n') + ".pdf";
  const QString limited = SyncBlobDownloadService::_limitFileNameLength(longName);
  EXPECT_EQ(limited, QString(116, 'n') + ".pdf");
  // With an empty payload path the reference's own file name is used, reduced to its last
  // component even though it is a Windows path.
  const tk::Json payload = {{"filePathName", ""}};
  EXPECT_EQ(SyncBlobDownloadService::_resolveFileName({{"blobId", "b"}, {"fileName", R"(D:\a\Scan.pdf)"}},
                                                      "StudyDocument", payload, "study_document_file"),
            "Scan.pdf");
}

// Gives each test a signed-in client and an empty set folder inside a temporary directory, which
// is deleted together with the fixture. Helpers seed blobs and build the picture changes that
// refer to them.
class SyncBlobDownloadTest : public tk::test::ServerClientFixture {
 protected:
  void SetUp() override {
    ServerClientFixture::SetUp();
    signIn();
    setDir = QDir(folder.path()).filePath("set-1");
    QDir().mkpath(setDir);
  }

  // Seeds one blob; returns its digest.
  QString seed(const QString& blobId, const QByteArray& bytes, tk::Json knobs = tk::Json::object()) {
    // The id and content are added to the caller's knobs, which may also ask for a delay, an error
    // status, a redirect or damaged data. Content travels as base64 because JSON cannot hold
    // arbitrary bytes.
    knobs["blobId"] = blobId.toStdString();
    knobs["content"] = bytes.toBase64().toStdString();
    server().control("blobObjects", knobs);
    // Taken from the intended bytes, so a blob served with the corrupt knob no longer matches it.
    return sha256Of(bytes);
  }
  static Ref pictureRef(const QString& blobId, const QString& sha256) {
    return {{"blobId", blobId}, {"usage", "draw_object_picture"}, {"mimeType", "image/png"}, {"sha256", sha256}};
  }
  // The data field starts empty, so a path found there afterwards was written by the service. The
  // object id equals the blob id.
  PulledSyncChange picture(const QString& blobId, const QString& sha256) {
    return changeOf("TextOrPictureInfo", {{"id", blobId.toStdString()}, {"type", 1}, {"data", ""}},
                    {pictureRef(blobId, sha256)}, blobId);
  }
  // Counts the requests for blob contents by listener and path prefix, leaving out the API calls
  // that hand out download addresses.
  size_t objectGets() {
    size_t count = 0;
    for (const auto& entry : server().requests()) {
      if (entry["listener"] == "files" && entry["path"].get<std::string>().rfind("/obj/", 0) == 0) ++count;
    }
    return count;
  }

  QTemporaryDir folder;
  QString setDir;
};

// A delete never names files, even with a blob attached. An upsert does if it has a reference or
// if its object type has a file field, which DrawPath and Tape lack.
TEST(SyncBlobChangeFilesTest, OnlyChangesWithABlobOrAFileFieldAreDecoded) {
  const Ref blob{{"blobId", "b"}, {"usage", "draw_object_picture"}};
  struct Case {
    const char* objectType;
    const char* operation;
    std::vector<Ref> refs;
    bool mayNameFiles;
  };
  const Case cases[] = {
      {"DrawPath", "upsert", {}, false},
      {"Tape", "upsert", {}, false},
      {"DrawPath", "upsert", {blob}, true},
      {"TextOrPictureInfo", "upsert", {}, true},
      {"ReviewObject", "upsert", {}, true},
      {"DocCardContent", "upsert", {}, true},
      {"ExPage", "upsert", {}, true},
      {"StudySet", "upsert", {}, true},
      {"StudyDocument", "upsert", {}, true},
      {"TextOrPictureInfo", "delete", {blob}, false},
  };
  for (const Case& c : cases) {
    PulledSyncChange change = changeOf(c.objectType, {{"id", "x"}}, c.refs);
    // Overwritten here because changeOf sets every change to upsert.
    change.operation = c.operation;
    EXPECT_EQ(SyncBlobDownloadService::_mayNameFiles(change), c.mayNameFiles) << c.objectType << " " << c.operation;
  }
}

TEST_F(SyncBlobDownloadTest, BatchDownloadsThreePathsAtATimeAndRewritesPayloads) {
  std::vector<PulledSyncChange> changes;
  // Sizes run from 1000 to 1007 and each blob repeats its own letter, so a mix-up would show. The
  // delay of 150 ms makes transfers overlap long enough for the server to observe the peak of
  // three.
  for (int i = 0; i < 8; ++i) {
    const QString id = QStringLiteral("p%1").arg(i);
    changes.push_back(picture(id, seed(id, QByteArray(1000 + i, char('a' + i)), {{"delayMs", 150}})));
  }
  // Has neither a reference nor a file field, so its payload must come back as the identical
  // string.
  PulledSyncChange untouched = changeOf("DocCard", {{"id", "c"}}, {});
  changes.push_back(untouched);
  std::vector<double> fractions;
  SyncBlobDownloadService service;
  const auto result = run(service.materializeBatchAsync(
      changes, [&](double fraction, const QString&) { fractions.push_back(fraction); }, setDir));

  // Results keep the input order, which is why they can be matched by index.
  ASSERT_EQ(result.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    const QString relative = QStringLiteral("resources/draw_object_picture/p%1.png").arg(i);
    EXPECT_EQ(_decodePayload(result[i].payloadJson)["data"], relative.toStdString());
    EXPECT_EQ(QFileInfo(QDir(setDir).filePath(relative)).size(), 1000 + i);
  }
  EXPECT_EQ(result[8].payloadJson, untouched.payloadJson);
  // One request fetches the addresses for all eight blobs.
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/blob/download-urls").size(), 1u);
  EXPECT_EQ(server().control("blobDownloads")["maxConcurrent"], 3);
  // Names with .download belong to unfinished transfers and must be gone by the end.
  EXPECT_FALSE(filesUnder(setDir).join(',').contains(".download"));
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

  // A second run finds every file verified in place and fetches none.
  const size_t before = objectGets();
  // The original changes are passed again, with data still empty, so the service has to arrive at
  // the same paths from the references to find the files.
  run(service.materializeBatchAsync(changes, nullptr, setDir));
  EXPECT_EQ(objectGets(), before);
}

// None of these changes has a reference, so nothing is downloaded and just the payload fields are
// examined. Unacceptable picture and cover paths are emptied, while the acceptable ex_page_picture
// path stays.
TEST_F(SyncBlobDownloadTest, PathsFromAnotherDeviceThatLeaveTheFolderComeBackEmpty) {
  SyncBlobDownloadService service;
  const auto result = run(service.materializeBatchAsync(
      {changeOf("TextOrPictureInfo", {{"type", 1}, {"data", R"(C:\x\a.png)"}}, {}),
       changeOf("TextOrPictureInfo", {{"type", 0}, {"data", "../not a path"}}, {}),
       changeOf("ExPage", {{"picturePath", "resources/ex_page_picture/p.pdf"}}, {}),
       changeOf("StudySet", {{"coverPath", "../../cover.png"}}, {}),
       changeOf("StudyDocument", {{"filePathName", "/abs/doc.pdf"}, {"coverPathName", ".."}}, {})},
      nullptr, setDir));
  EXPECT_EQ(_decodePayload(result[0].payloadJson)["data"], "");
  // With type 0 the data field is not treated as a path, so text that looks like one is left
  // alone.
  EXPECT_EQ(_decodePayload(result[1].payloadJson)["data"], "../not a path");
  EXPECT_EQ(_decodePayload(result[2].payloadJson)["picturePath"], "resources/ex_page_picture/p.pdf");
  EXPECT_EQ(_decodePayload(result[3].payloadJson)["coverPath"], "");
  const tk::Json document = _decodePayload(result[4].payloadJson);
  // The document's own path is kept even though it is absolute; in the same payload the cover path
  // is cleared.
  EXPECT_EQ(document["filePathName"], "/abs/doc.pdf");
  EXPECT_EQ(document["coverPathName"], "");
}

TEST_F(SyncBlobDownloadTest, RefusedTransfersLeaveNoFileBehind) {
  struct Case {
    const char* name;
    // Server behaviour for this blob, handed to seed.
    tk::Json knobs;
    // Sends the blob as a PDF document instead of a picture.
    bool document;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"missing", {{"status", 404}}, false, "云端文件下载失败：HTTP 404"},
      {"corrupt", {{"corrupt", true}}, false, "同步文件哈希校验失败：TextOrPictureInfo/corrupt"},
      {"not a pdf", tk::Json::object(), true, "云端 PDF 文件下载后校验失败，请重新同步源设备文件"},
  };
  SyncBlobDownloadService service;
  for (const auto& c : cases) {
    // Spaces are replaced for the blob id, so the last case is seeded as not_a_pdf.
    const QString id = QString::fromLatin1(c.name).replace(' ', '_');
    const QString sha = seed(id, QByteArray(500, 'z'), c.knobs);
    PulledSyncChange change = picture(id, sha);
    // The hash failure message ends in object type and object id, so the id is set to the case
    // name it expects.
    change.objectId = QString::fromLatin1(c.name);
    if (c.document) {
      // The digest here is correct for the 500 bytes of z, so the transfer passes the hash check
      // and is refused for lacking PDF content.
      change = changeOf("StudyDocument", {{"filePathName", "doc.pdf"}},
                        {{{"blobId", id}, {"sha256", sha}, {"mimeType", "application/pdf"}}});
    }
    EXPECT_EQ(errorOf([&] { run(service.materializeBatchAsync({change}, nullptr, setDir)); }), c.expected) << c.name;
  }
  // Checked once after the loop, so it covers the leftovers of all three cases, partial files
  // included.
  EXPECT_TRUE(filesUnder(setDir).isEmpty()) << filesUnder(setDir).join(',').toStdString();
}

// Uses the call for a single change, which asks for its address at the blob's own endpoint rather
// than the batch one.
TEST_F(SyncBlobDownloadTest, FollowsRedirectsAndStreamsWithoutLength) {
  const QByteArray pdf = pdfBytes(3 * 1024 * 1024);
  const QString sha = seed("doc", pdf, {{"redirect", true}, {"chunked", true}});
  // The reference has neither usage nor MIME type, so the payload path alone supplies the local
  // name, cut down to Lecture 1.pdf.
  const PulledSyncChange change = changeOf("StudyDocument", {{"filePathName", R"(C:\Users\x\Lecture 1.pdf)"}},
                                           {{{"blobId", "doc"}, {"sha256", sha.toUpper()}}});
  std::vector<double> fractions;
  SyncBlobDownloadService service;
  const PulledSyncChange result = run(service.materializeAsync(
      change, [&](double fraction, const QString&) { fractions.push_back(fraction); }, setDir));
  EXPECT_EQ(_decodePayload(result.payloadJson)["filePathName"], "Lecture 1.pdf");
  QFile file(QDir(setDir).filePath("Lecture 1.pdf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), pdf);
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/blob/doc/download-url").size(), 1u);
  // A chunked reply does not announce its size, so no share can be computed and reported progress
  // stays at 0.
  for (const double fraction : fractions) EXPECT_EQ(fraction, 0.0);
}

// The server goes silent after 300 of 600 KiB. The idle timeout is cut to 400 ms so that the test
// ends quickly, and the failure must surface as a receive timeout.
TEST_F(SyncBlobDownloadTest, AStalledTransferFailsAsATransportError) {
  const QString sha = seed("slow", QByteArray(600 * 1024, 's'), {{"stallAfterBytes", 300 * 1024}});
  SyncBlobDownloadService service({.idleTimeout = std::chrono::milliseconds(400)});
  try {
    run(service.materializeBatchAsync({picture("slow", sha)}, nullptr, setDir));
    FAIL() << "the stalled download passed";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.kind(), TransportError::Kind::receiveTimeout);
  }
  // The 300 KiB already received must not remain on disk.
  EXPECT_TRUE(filesUnder(setDir).isEmpty());
}

TEST_F(SyncBlobDownloadTest, AReferenceWithoutDigestFailsBeforeAnyRequest) {
  const QString sha = seed("nodigest", QByteArray(10, 'n'));
  Ref ref = pictureRef("nodigest", sha);
  // Everything else in the reference is valid and the blob exists on the server, so the missing
  // digest is the sole cause of the failure.
  ref.remove("sha256");
  const PulledSyncChange change = changeOf("TextOrPictureInfo", {{"data", ""}}, {ref});
  SyncBlobDownloadService service;
  EXPECT_EQ(errorOf([&] { run(service.materializeBatchAsync({change}, nullptr, setDir)); }),
            "同步文件缺少哈希校验值：TextOrPictureInfo/object-1");
  // The digest is checked before addresses are requested, so the server must see no such call.
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/blob/download-urls").empty());
}

}  // namespace
