// The server client's own cost per request, against the loopback test
// server: 1,000 sequential authenticated GETs beside curl fetching the same
// URL as often over one connection, and a storm of 200 concurrent requests
// whose token has expired, which must share one refresh.
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "controllers/auth_controller.h"
#include "gui_benchmark_main.h"
#include "support/fake_server.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

namespace {

using tk::test::FakeServer;
using tk::test::run;

// Both sides send this many requests, and the difference of their times is divided by it, so
// client and curl must keep sharing the one constant.
constexpr int kSequentialRequests = 1000;
constexpr int kStormRequests = 200;
// A path the test server answers only with a valid access token.
const QString kProfilePath = QStringLiteral("/app-api/v1/account/profile");

// A signed-in client on a server of its own, for the whole program.
struct SignedInClient {
  SignedInClient() {
    // The transport is set before the sign-in below, which is the first request sent. The base URL
    // and the CA file come from the running test server, so neither can be a constant.
    HttpClient::useServerTransport({.baseUrl = QUrl(server.base()),
                                    .extraCaFile = server.caFile(),
                                    .connectTimeout = std::chrono::seconds(10),
                                    .sendTimeout = std::chrono::seconds(10),
                                    .receiveTimeout = std::chrono::seconds(10)});
    auth = tk::Container::instance().put(std::make_shared<AuthController>());
    const SignInResult signedIn =
        run(auth->signInWithPasswordAsync(EDeviceType::pc, QStringLiteral("secret123"), QStringLiteral("13800138000")));
    if (!signedIn.isSuccess) throw std::runtime_error("sign-in failed: " + signedIn.message.toStdString());
  }

  // Declared first, so it is built before the other members and destroyed after them. The
  // constructor body already reads its address.
  FakeServer server;
  tk::test::ScopedPreferences preferences;
  std::shared_ptr<AuthController> auth;
};

// Built on the first call and then shared by both benchmarks and all their repetitions, so sign-in
// stays out of the timed spans. If the constructor throws, the static stays unbuilt and the next
// call tries again.
SignedInClient& client() {
  static SignedInClient signedIn;
  return signedIn;
}

// Writes one config file naming the URL count times, so a single curl process can reuse its
// connection. The time returned includes starting that process. A timeout or a non-zero exit code
// throws instead of giving a figure.
double secondsOfCurl(const QString& url, const QString& token, int count) {
  QTemporaryFile config;
  if (!config.open()) throw std::runtime_error("no curl config");
  QByteArray lines = "silent\nheader = \"Authorization: Bearer " + token.toUtf8() + "\"\n";
  for (int i = 0; i < count; ++i) lines += "url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n";
  config.write(lines);
  // curl opens the file by name, so the buffered lines must reach it before the process starts.
  config.flush();
  QElapsedTimer timer;
  timer.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), {"--config", config.fileName()});
  if (!curl.waitForFinished(120000) || curl.exitCode() != 0) throw std::runtime_error("curl failed");
  return double(timer.nsecsElapsed()) / 1e9;
}

void SequentialAuthenticatedGets(benchmark::State& state) {
  SignedInClient& signedIn = client();
  double ours = 0;
  double curl = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // run finishes each request before the next begins, so no two overlap, just as in curl's list.
    for (int i = 0; i < kSequentialRequests; ++i) run(HttpClient::getAsync(kProfilePath));
    ours = double(timer.nsecsElapsed()) / 1e9;
    curl = secondsOfCurl(signedIn.server.base() + kProfilePath, signedIn.auth->accessToken(), kSequentialRequests);
  }
  BenchTargets targets(state);
  state.counters["ours_s"] = ours;
  state.counters["curl_s"] = curl;
  // With 3 s for the client and 1 s for curl, (3 - 1) * 1000 / 1000 gives 2 ms a request. The
  // figure turns negative when curl is slower.
  targets.report("overhead_per_request_ms", (ours - curl) * 1000.0 / kSequentialRequests, 2.0);
}
BENCHMARK(SequentialAuthenticatedGets)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void RefreshStorm(benchmark::State& state) {
  SignedInClient& signedIn = client();
  double seconds = 0;
  std::size_t refreshes = 0;
  std::size_t answered = 0;
  for (auto _ : state) {
    signedIn.server.control("seed", {{"expireAllAccessTokens", true}});
    // The server's request log outlives a repetition, so the refreshes of this storm are the
    // growth of the count, not the count itself.
    const std::size_t refreshesBefore = signedIn.server.requestsTo("/app-api/v1/auth/refresh").size();
    QElapsedTimer timer;
    timer.start();
    std::vector<QCoro::Task<tk::Json>> storm;
    // A QCoro task starts running when it is called, so all the requests are under way before the
    // loop below waits for the first.
    for (int i = 0; i < kStormRequests; ++i) storm.push_back(HttpClient::getAsync(kProfilePath));
    answered = 0;
    for (auto& request : storm) answered += HttpClient::isBusinessSuccess(run(std::move(request))) ? 1 : 0;
    seconds = double(timer.nsecsElapsed()) / 1e9;
    refreshes = signedIn.server.requestsTo("/app-api/v1/auth/refresh").size() - refreshesBefore;
  }
  BenchTargets targets(state);
  state.counters["answered"] = double(answered);
  state.counters["refreshes"] = double(refreshes);
  // Zero refreshes miss the target just as two do: the figure is 0 for exactly one and 1 for
  // anything else.
  targets.report("refreshes_other_than_one", refreshes == 1 ? 0 : 1, 0);
  targets.report("unanswered", double(kStormRequests - answered), 0);
  targets.report("storm_s", seconds, 1.0);
}
BENCHMARK(RefreshStorm)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QCoreApplication>(argc, argv); }
