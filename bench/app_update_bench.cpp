// The installer download against the loopback test server: 100 MB fetched
// into the update folder and verified, beside curl plus sha256sum of the
// same file, with the longest stall of the UI loop meanwhile.
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "services/app_update/app_update_service.h"
#include "support/fake_server.h"
#include "support/private_temp_directory.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

namespace {

using tk::test::run;

// 104,857,600 bytes, which fits an int.
constexpr int kInstallerBytes = 100 * 1024 * 1024;

// The server member is constructed before the constructor body runs, so its address and CA file
// are ready when the HTTP client is pointed at it.
struct LoopbackInstaller {
  LoopbackInstaller() {
    HttpClient::useServerTransport({.baseUrl = QUrl(server.base()), .extraCaFile = server.caFile()});
    sha256 = server.control("files", {{"name", "setup.bin"}, {"size", kInstallerBytes}})["sha256"].get<std::string>();
    url = server.base("files") + "/files/setup.bin";
  }

  tk::test::FakeServer server;
  tk::test::PrivateTempDirectory temp;
  std::string sha256;
  QString url;
};

// The URL and target reach the script as $1 and $2 (the extra "sh" is $0), so the shell never
// parses their characters. The time includes starting the processes.
double secondsOfCurlAndSha256sum(const QString& url, const QString& target) {
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.start(QStringLiteral("/bin/sh"), {"-c", "curl -s -o \"$2\" \"$1\" && sha256sum \"$2\" >/dev/null", "sh", url, target});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) throw std::runtime_error("curl or sha256sum failed");
  return double(timer.nsecsElapsed()) / 1e9;
}

void DownloadAndVerifyInstaller(benchmark::State& state) {
  // Static, so the repetitions share one server and one generated file; the service and the
  // figures are new each time.
  static LoopbackInstaller installer;
  AppUpdatePackage package;
  package.downloadUrl = installer.url;
  package.fileName = QStringLiteral("setup.bin");
  package.sha256 = QString::fromStdString(installer.sha256);
  AppUpdateService service;
  double ours = 0;
  double reference = 0;
  double longestStallMs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(2);
    // Ticks fire only while this thread's event loop turns: if it is blocked for 40 ms, the next
    // tick reads about 40. An idle loop reads about 2, the interval itself.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longestStallMs = std::max(longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    // Started before the first tick, which would otherwise read an invalid timer.
    sinceTick.start();
    ticks.start();
    run(service.downloadInstallerAsync(package, [](double, const QString&, qint64, std::optional<qint64>) {}));
    ticks.stop();
    ours = double(timer.nsecsElapsed()) / 1e9;
    // Runs after our download, so the two do not compete for the server or the disk.
    reference = secondsOfCurlAndSha256sum(installer.url, installer.temp.path() + "/curl-setup.bin");
  }
  BenchTargets targets(state);
  state.counters["ours_s"] = ours;
  state.counters["curl_sha256sum_s"] = reference;
  // A ratio of exactly 1.3 still passes, as only a figure above its target is a miss.
  targets.report("time_vs_curl_sha256sum", ours / reference, 1.3);
  targets.report("longest_ui_stall_ms", longestStallMs, 30);
}
BENCHMARK(DownloadAndVerifyInstaller)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QCoreApplication>(argc, argv); }
