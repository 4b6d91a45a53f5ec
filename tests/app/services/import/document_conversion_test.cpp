// Office documents converted on the loopback test server: the task record,
// sign-in and size rules, the polling rhythm, the download and its check,
// and every way a conversion ends leaving no server task and no file.
#include "api/document_conversion_api.h"
#include "api/http/api_request_exception.h"
#include "api/models/document_conversion_task.h"
#include "pages/import/document_conversion_dialog.h"
#include "services/import/converted_pdf_file_path.h"
#include "services/import/document_file_import_service.h"
#include "api/document_import_exceptions.h"
#include "support/private_temp_directory.h"
#include "support/screenshot.h"
#include "support/server_client_fixture.h"
#include "support/write_file.h"
#include "toolkit/async/outcome.h"
#include "theme/app_theme.h"
#include "base/state_error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using tk::Json;

TEST(DocumentConversionTaskTest, ReadsTheServersTaskLeniently) {
  struct Case {
    const char* json;
    QString id;
    DocumentConversionStatus status;
    int progress;
  };
  // Out-of-range progress is clamped (150 to 100, -3 to 0), a fraction is cut (42.9 to 42) and a
  // string counts as 0. "conversionId" wins over "id", a numeric id becomes text, and a missing or
  // unknown status reads as failed.
  for (const Case& c : {Case{R"({"id": 5, "status": "COMPLETED", "progress": 150})", "5", DocumentConversionStatus::completed, 100},
                        Case{R"({"conversionId": "a", "id": "b", "progress": -3})", "a", DocumentConversionStatus::failed, 0},
                        Case{R"({"status": "Processing", "progress": 42.9})", "", DocumentConversionStatus::processing, 42},
                        Case{R"({"status": "unknown", "progress": "70"})", "", DocumentConversionStatus::failed, 0}}) {
    const DocumentConversionTask task = DocumentConversionTask::fromJson(*tk::json::tryParse(c.json));
    EXPECT_EQ(task.id, c.id) << c.json;
    EXPECT_EQ(task.status, c.status) << c.json;
    EXPECT_EQ(task.progress, c.progress) << c.json;
  }
  const auto failed = DocumentConversionTask::fromJson(*tk::json::tryParse(R"({"status": "failed", "errorMessage": "坏了"})"));
  EXPECT_EQ(failed.errorMessage, QStringLiteral("坏了"));
}

TEST(ConvertedPdfFilePathTest, StaysInAPrivateFolderAndFitsTheNameLimit) {
  const QString shortPath = convertedPdfFilePath(QStringLiteral("报告.pdf"));
  EXPECT_TRUE(QFileInfo(shortPath).fileName().startsWith("converted_"));
  EXPECT_TRUE(shortPath.endsWith("_报告.pdf"));
  // The folder holding the file must be unreadable to group and others, since the shared temp
  // directory above it is open to other users.
  EXPECT_EQ(QFileInfo(QFileInfo(shortPath).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  EXPECT_NE(QFileInfo(shortPath).path(), QDir::tempPath());
  // 120 characters of three bytes each make 360 bytes before the extension, so the name has to be
  // cut without losing ".pdf".
  const QString longPath = convertedPdfFilePath(QString(120, QChar(0x6587)) + QStringLiteral(".pdf"));
  EXPECT_LE(QFileInfo(longPath).fileName().toUtf8().size(), 255);
  EXPECT_TRUE(longPath.endsWith(".pdf"));
}

TEST(DocumentConversionDialogTest, ShowsTheStageAndPercentInBothThemes) {
  for (const bool dark : {false, true}) {
    QWidget window;
    AppTheme::apply(window, dark);
    window.resize(480, 260);
    window.show();
    int cancels = 0;
    DocumentConversionDialog dialog(&window, [&cancels] { ++cancels; });
    // 150 is past the end on purpose: the label must show the clamped "100%".
    dialog.showProgress({150, QStringLiteral("正在排队转换")});
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("document_conversion_percent")->text(), "100%");
    EXPECT_LE(dialog.width(), DocumentConversionDialog::maxWidth);
    auto* cancel = dialog.findChild<QPushButton*>("document_conversion_cancel");
    cancel->click();
    // The second click must not call back again, so `cancels` stays at 1.
    cancel->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog.wasCancelled());
    tk::test::saveShotsAtEachRatio(dialog, dark ? "document_conversion_dialog_dark" : "document_conversion_dialog_light");
  }
}

// Runs the import service against the loopback server while signed in. `start` launches a
// preparation without waiting, so a test can act on the dialog or the request log in the meantime,
// and `finish` spins the event loop until `outcome` is filled.
class DocumentConversionTest : public tk::test::ServerClientFixture {
 protected:
  void SetUp() override {
    ServerClientFixture::SetUp();
    signIn();
    // The upper-case extension also checks that the type is recognised whatever its case.
    source = temp.path() + "/REPORT.DOCX";
    // Starts with the ZIP signature that DOCX files carry; the rest is filler, as the test server
    // does the converting.
    tk::test::writeFile(source, "PK\x03\x04 a document");
  }

  void knobs(const Json& values) { server().control("conversions", values); }

  // Starts the preparation; the outcome arrives in `outcome`.
  void start(std::optional<QString> displayName = std::nullopt) {
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its own frame. Captures would live in the temporary lambda, which is gone
    // once this statement ends.
    running.emplace([](DocumentConversionTest* self, QString file, std::optional<QString> name) -> QCoro::Task<> {
      self->outcome = co_await tk::awaitOutcome(DocumentFileImportService::instance().prepareAsync(file, name));
    }(this, source, displayName));
  }
  void finish() { ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 15000)) << "the conversion never ended"; }

  // Hidden dialogs are skipped, so null means that no conversion dialog is on screen, even if one
  // still waits to be deleted.
  static DocumentConversionDialog* dialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<DocumentConversionDialog*>(widget); found && found->isVisible()) return found;
    }
    return nullptr;
  }
  std::vector<Json> requests(const char* method) {
    std::vector<Json> found;
    for (const Json& entry : server().requests()) {
      const std::string path = entry["path"].get<std::string>();
      // `rfind` with position 0 is a prefix test, so requests for one task and for its file are
      // found along with the creation.
      if (entry["method"] == method && path.rfind("/app-api/v1/document-conversions", 0) == 0) found.push_back(entry);
    }
    return found;
  }
  // Expects exactly one DELETE in the log, so a test that runs several conversions must reset the
  // server between them.
  void expectNothingLeft() {
    EXPECT_EQ(requests("DELETE").size(), 1u) << "the server task was not deleted once";
    // The path is asked for just to learn the folder; this creates no file, or the check below
    // would find it.
    const QDir folder(QFileInfo(convertedPdfFilePath("x.pdf")).path());
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty()) << "a converted file was left";
    EXPECT_EQ(dialog(), nullptr);
  }

  tk::test::PrivateTempDirectory temp;
  QString source;
  std::optional<QCoro::Task<>> running;
  // The outer optional is empty until the preparation ends. The outcome then holds an exception or
  // a value, and an empty value means the user cancelled.
  std::optional<tk::Outcome<std::optional<ImportedPdfFile>>> outcome;
};

TEST_F(DocumentConversionTest, AQueuedTaskIsPolledAtAGrowingDelayThenDownloadedCheckedAndDeleted) {
  knobs({{"statuses", {"queued", "queued", "processing", "processing", "processing", "completed"}}, {"stage", "queued"}});
  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
  finish();
  const auto prepared = std::move(*outcome).take();
  ASSERT_TRUE(prepared.has_value());
  EXPECT_TRUE(prepared->isConverted);
  EXPECT_EQ(prepared->displayName, "REPORT.pdf");
  QFile converted(prepared->file);
  ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
  EXPECT_TRUE(converted.read(5) == "%PDF-");
  // After a success the converted file is the caller's to remove; left here, it would fail
  // `expectNothingLeft`.
  converted.remove();

  const auto created = requests("POST");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0]["contentType"].get<std::string>().find("multipart/form-data"), std::string::npos);
  EXPECT_TRUE(created[0]["authorization"].is_string());
  std::vector<qint64> times{created[0]["t_ms"].get<qint64>()};
  for (const Json& entry : requests("GET")) {
    // The download also arrives as a GET and would distort the gaps, so it is left out. What stays
    // is the creation followed by five polls, six times in all.
    if (entry["path"].get<std::string>().find("/file") == std::string::npos) times.push_back(entry["t_ms"].get<qint64>());
  }
  ASSERT_EQ(times.size(), 6u);
  // Each delay is the last one times 1.25, cut to whole milliseconds: 500, 625, 781 (from 781.25),
  // 976 (from 976.25). The next would be 1220 and is capped at 1000.
  const qint64 delays[] = {500, 625, 781, 976, 1000};
  for (size_t i = 0; i < 5; ++i) {
    const qint64 gap = times[i + 1] - times[i];
    // Arrival times at a loaded server jitter by a few milliseconds.
    EXPECT_GE(gap, delays[i] - 50) << "poll " << i + 1;
    EXPECT_LT(gap, delays[i] + 400) << "poll " << i + 1;
  }
  expectNothingLeft();
}

TEST_F(DocumentConversionTest, EndingsWithoutAPdfRaiseAndLeaveNothing) {
  struct Case {
    const char* what;
    Json knobs;
    QString message;
  };
  // A message from the server is passed on as it is; without one the general text is used. The
  // last two cases complete the conversion and fail at the download, and the server task must
  // still be deleted.
  for (const Case& c : {Case{"a failed task", {{"statuses", {"processing", "failed"}}, {"errorMessage", "格式不支持"}}, "格式不支持"},
                        Case{"an expired task", {{"statuses", {"expired"}}}, "文件转换失败"},
                        Case{"a download that is no PDF", {{"notPdf", true}}, "文件转换失败"},
                        Case{"a missing file", {{"fileStatus", 404}}, "文件不存在"}}) {
    // Clears the request log, so that the single DELETE expected below is counted per case and not
    // over the whole loop. The sign-in is renewed after it.
    server().control("reset");
    signIn();
    knobs(c.knobs);
    // Without this, `finish` would return at once on the outcome of the case before.
    outcome.reset();
    start();
    finish();
    try {
      // Taking the outcome rethrows what the preparation raised. Either exception type is
      // accepted, as the failure may come from the service or from the request.
      std::move(*outcome).take();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), c.message) << c.what;
    } catch (const ApiRequestException& error) {
      EXPECT_EQ(error.message(), c.message) << c.what;
    }
    expectNothingLeft();
  }
}

TEST_F(DocumentConversionTest, ACancelWhilePollingDeletesTheTaskAndImportsNothing) {
  // The task never leaves the queue, so the cancel is what ends the preparation.
  knobs({{"statuses", {"queued"}}});
  start();
  // The first poll proves the server task exists; a cancel before it could still be the upload's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("GET").empty() && dialog(); }, 3000));
  auto* cancel = dialog()->findChild<QPushButton*>("document_conversion_cancel");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  // A second click must not send a second DELETE, which `expectNothingLeft` would notice.
  cancel->click();
  finish();
  // A cancel is no failure: `take` must not throw, and the value is empty.
  EXPECT_FALSE(std::move(*outcome).take().has_value());
  expectNothingLeft();
}

TEST_F(DocumentConversionTest, ACancelDuringTheUploadEndsSilently) {
  // The creation is never answered, so the client learns no task id. That is why this test checks
  // the dialog alone and does not expect a DELETE.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/document-conversions"}}}, {"stall", true}});
  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("POST").empty() && dialog(); }, 3000));
  dialog()->findChild<QPushButton*>("document_conversion_cancel")->click();
  finish();
  EXPECT_FALSE(std::move(*outcome).take().has_value());
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(DocumentConversionTest, SignInAndSizeAreCheckedBeforeAnythingShows) {
  // Growing the file to one byte over the limit needs no real content, since the size is refused
  // before an upload.
  QFile(source).resize(DocumentFileImportService::maxOfficeFileBytes + 1);
  start();
  finish();
  EXPECT_THROW(std::move(*outcome).take(), DocumentImportFileTooLargeException);
  EXPECT_TRUE(requests("POST").empty());

  // The file is still too large, so getting the sign-in exception now shows that the sign-in is
  // checked before the size.
  run(auth->logoutAsync());
  outcome.reset();
  start();
  finish();
  EXPECT_THROW(std::move(*outcome).take(), DocumentImportLoginRequiredException);
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
