// An Office conversion's own cost against the loopback test server, which
// answers "completed" at creation: a 50 MB document uploaded, the task read
// once and a 50 MB PDF downloaded, beside curl uploading and downloading
// the same bytes; and the whole preparation with its dialog and check.
#include "api/document_conversion_api.h"
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "controllers/auth_controller.h"
#include "gui_benchmark_main.h"
#include "services/import/document_file_import_service.h"
#include "support/fake_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QApplication>
#include <QTemporaryDir>

namespace {

using tk::test::run;

// Decimal megabytes: 50,000,000 bytes, not a multiple of the 1 MiB block the document is written
// with.
constexpr qint64 kBytes = 50LL * 1000 * 1000;
const QString kPath = QStringLiteral("/app-api/v1/document-conversions");

// Members are built before the constructor's body, so the server is there when its address and
// certificate file are read. Any failed step throws, and no benchmark runs with a half-prepared
// client.
struct SignedInClient {
  SignedInClient() {
    HttpClient::useServerTransport({.baseUrl = QUrl(server.base()),
                                    .extraCaFile = server.caFile(),
                                    .connectTimeout = std::chrono::seconds(10),
                                    .sendTimeout = std::chrono::seconds(60),
                                    .receiveTimeout = std::chrono::seconds(60)});
    auth = tk::Container::instance().put(std::make_shared<AuthController>());
    const SignInResult signedIn =
        run(auth->signInWithPasswordAsync(EDeviceType::pc, QStringLiteral("secret123"), QStringLiteral("13800138000")));
    if (!signedIn.isSuccess) throw std::runtime_error("sign-in failed: " + signedIn.message.toStdString());
    QFile document(folder.filePath("REPORT.docx"));
    if (!document.open(QIODevice::WriteOnly)) throw std::runtime_error("no document");
    const QByteArray block(1 << 20, 'd');
    // Writes 47 full blocks of 1,048,576 bytes, then a last one cut to 716,928, which makes
    // exactly kBytes.
    for (qint64 written = 0; written < kBytes; written += block.size()) document.write(block.left(int(std::min<qint64>(block.size(), kBytes - written))));
  }
  QString document() const { return folder.filePath("REPORT.docx"); }
  // Sets both the status the server reports and the size of the PDF it serves, so each benchmark
  // calls this before its loop.
  void serveCompleted() { server.control("conversions", {{"statuses", {"completed"}}, {"fileSize", kBytes}}); }

  // Declared first and so destroyed last, after the controller pointer and the folder.
  tk::test::FakeServer server;
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<AuthController> auth;
  QTemporaryDir folder;
};

// Both benchmarks share one client: the sign-in and the writing of the document happen once, at
// the first call, which comes before any timer starts.
SignedInClient& client() {
  static SignedInClient signedIn;
  return signedIn;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

double secondsOfCurl(SignedInClient& signedIn) {
  const QString bearer = QStringLiteral("Authorization: Bearer ") + signedIn.auth->accessToken();
  const QString base = signedIn.server.base() + kPath;
  // Covers both curl processes from start to exit, along with reading the conversion's id from the
  // first reply, which the download's address needs.
  QElapsedTimer timer;
  timer.start();
  QProcess upload;
  upload.start("curl", {"-s", "-H", bearer, "-F", "file=@" + signedIn.document(), base});
  // Waits at most two minutes for each transfer; a timeout or a failing exit code throws instead
  // of giving a time.
  if (!upload.waitForFinished(120000) || upload.exitCode() != 0) throw std::runtime_error("curl upload failed");
  const auto task = tk::json::tryParse(upload.readAllStandardOutput().toStdString());
  const QString id = QString::fromStdString((*task)["data"]["conversionId"].get<std::string>());
  QProcess download;
  download.start("curl", {"-s", "-H", bearer, "-o", signedIn.folder.filePath("curl.pdf"), base + "/" + id + "/file"});
  if (!download.waitForFinished(120000) || download.exitCode() != 0) throw std::runtime_error("curl download failed");
  return seconds(timer);
}

// The three calls run one after another, since the id from the creation is needed by the other
// two. The result of the status read is dropped: it is made for its cost.
double secondsOfOurs(SignedInClient& signedIn) {
  const tk::CancelToken cancel;
  QElapsedTimer timer;
  timer.start();
  const DocumentConversionTask task = run(DocumentConversionApi::createAsync(signedIn.document(), {}, cancel));
  run(DocumentConversionApi::getAsync(task.id, cancel));
  run(DocumentConversionApi::downloadAsync(task.id, signedIn.folder.filePath("ours.pdf"), {}, cancel));
  return seconds(timer);
}

void ConversionTransfersBesideCurl(benchmark::State& state) {
  SignedInClient& signedIn = client();
  signedIn.serveCompleted();
  double ours = 0;
  double curl = 0;
  for (auto _ : state) {
    ours = secondsOfOurs(signedIn);
    curl = secondsOfCurl(signedIn);
    // Only our transfers count as the iteration's time; curl's seconds appear as a counter and in
    // the ratio.
    state.SetIterationTime(ours);
  }
  // A download cut short would look fast, so its size is checked before any figure is reported.
  if (QFile(signedIn.folder.filePath("ours.pdf")).size() != kBytes) throw std::runtime_error("short download");
  BenchTargets targets(state);
  state.counters["curl_s"] = curl;
  state.counters["ours_s"] = ours;
  // For example, 0.3 s of ours beside 0.2 s of curl gives 1.5, just the target.
  targets.report("ratio_to_curl", ours / curl, 1.5);
}
// UseManualTime makes the library take the value given to SetIterationTime, which keeps curl's
// share out of it.
BENCHMARK(ConversionTransfersBesideCurl)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole preparation as an import runs it: dialog, upload, download and
// the check that the PDF opens; no poll delay, since the task is done at once.
void WholePreparation(benchmark::State& state) {
  SignedInClient& signedIn = client();
  signedIn.serveCompleted();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const auto prepared = run(DocumentFileImportService::instance().prepareAsync(signedIn.document()));
    // Set before the result is checked and its file removed, so neither is timed.
    state.SetIterationTime(seconds(timer));
    if (!prepared) throw std::runtime_error("no PDF");
    // Each run leaves a PDF of 50 MB, removed here so that repetitions don't pile them up.
    QFile::remove(prepared->file);
  }
}
BENCHMARK(WholePreparation)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
