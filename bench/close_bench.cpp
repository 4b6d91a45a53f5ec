// Closing the main window with a 400-page PDF open in the study workspace,
// timed from the close request to the end of the program's process: the
// exit work (the view state saved, the text-style preferences flushed, the
// database closed) and everything the process does on its way out. Each
// run is a program of its own, started from this one with the switch below,
// which hosts the application as the runner does and closes its window
// once the document's first page is painted. Run by hand:
// build/bench/close_bench.
#include "../tools/idle_wait.h"
#include "app_entry.h"
#include "bench_targets.h"
#include "database/db_helper.h"
#include "database/repos/document_layer_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "base/app_navigator.h"
#include "runner/engine_host_window.h"
#include "runner/runner_application.h"
#include "toolkit/nav/navigator.h"
#include "base/app_paths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kPages = 400;
constexpr double kTargetMs = 1000;
constexpr char kCloseRunSwitch[] = "--close-run";
constexpr char kClosingLine[] = "close_bench: closing";
const QString kStudySetId = QStringLiteral("0b8a4d1e-6c2f-4e7a-9d3b-5f1c8e2a7b40");
const QString kDocument = QStringLiteral("long.pdf");

StudySet studySet() { return {.id = kStudySetId, .name = QStringLiteral("四百页"), .dir = kStudySetId}; }

void writePdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < kPages; ++page) {
    if (page > 0) writer.newPage();
    painter.fillRect(QRectF(40, 60 + page % 10 * 70, 500, 50), QColor(0x33, 0x66, 0xCC));
    painter.drawText(QPointF(72, 40), QStringLiteral("Page %1").arg(page + 1));
  }
}

// The consent given and a set holding the document, as a user leaves them.
void writeStudySet() {
  QCoro::waitFor(LocalStorage::savePrivacyAgreementAcceptedAsync());
  const auto database = QCoro::waitFor(DBHelper::instance().database());
  QCoro::waitFor(StudySetRepos().insertAsync(studySet(), *database));
  const QString folder = QCoro::waitFor(AppPaths::studySetDirectoryAsync(kStudySetId));
  QDir().mkpath(folder);
  writePdf(folder + u'/' + kDocument);
  QCoro::waitFor(StudyDocumentRepos().insertAsync({.studysetId = kStudySetId,
                                                   .filePathName = kDocument,
                                                   .aliasName = QStringLiteral("长文档"),
                                                   .type = DocumentType::pdf,
                                                   .creationTime = QDateTime::currentDateTime(),
                                                   .kuotuLeft = 0,
                                                   .kuotuRight = 0}));
  QCoro::waitFor(DocumentLayerRepos().insertAsync({.id = QStringLiteral("layer-1"),
                                                   .studySetId = kStudySetId,
                                                   .filePathName = kDocument,
                                                   .name = QStringLiteral("图层1"),
                                                   .sortIndex = 0,
                                                   .isVisible = true,
                                                   .isLocked = false},
                                                  *database));
}

bool gFirstPagePainted = false;
QtMessageHandler gPassOn = nullptr;

// The performance trace tells when the workspace has painted its page.
void watchForFirstPage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("document.first_page_painted"))) gFirstPagePainted = true;
  gPassOn(type, context, message);
}

// The program of one run: the runner's window and application, the set
// opened from the home screen, and the window closed as a user closes it.
int openTheSetAndClose(int argc, char** argv) {
  gPassOn = qInstallMessageHandler(&watchForFirstPage);
  RunnerApplication application(argc, argv);
  writeStudySet();
  EngineHostWindow window(&vorazo_app_main);
  if (!window.create(QStringLiteral("岚屿学册"), QPoint(10, 10), QSize(1280, 720))) return 10;
  if (!idle_wait::until([] { return AppNavigator::currentRouteName() == QLatin1String("/"); }, 60000)) return 11;
  AppNavigator::_navigatorFor()->pushNamed(QStringLiteral("/study/detail"), studySet());
  if (!idle_wait::until([] { return gFirstPagePainted; }, 60000)) return 12;
  std::printf("%s\n", kClosingLine);
  std::fflush(stdout);
  window.close();
  return application.exec();
}

// Settings, caches and the data directory of one run.
class ProgramHome {
 public:
  ProgramHome() {
    QDir().mkpath(_root.filePath("config/Selvane"));
    QFile settings(_root.filePath("config/Selvane/Quorbel.conf"));
    settings.open(QIODevice::WriteOnly);
    settings.write("[General]\nDataDir=" + _root.filePath("data").toUtf8() + "\n");
  }

  // Milliseconds from the close request to the end of the process.
  double timeToClose() const {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VORAZO_PERFORMANCE_TRACE", "1");
    environment.insert("XDG_CONFIG_HOME", _root.filePath("config"));
    environment.insert("XDG_CACHE_HOME", _root.filePath("cache"));
    environment.insert("XDG_DATA_HOME", _root.filePath("share"));
    environment.insert("XDG_RUNTIME_DIR", _root.filePath("runtime"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCloseRunSwitch)});
    QByteArray output;
    while (!output.contains(kClosingLine)) {
      if (!program.waitForReadyRead(60000)) throw std::runtime_error("the set was never opened");
      output += program.readAllStandardOutput();
    }
    QElapsedTimer timer;
    timer.start();
    if (!program.waitForFinished(30000)) throw std::runtime_error("the program did not end");
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
      throw std::runtime_error("the program did not end cleanly");
    return elapsed;
  }

 private:
  QTemporaryDir _root;
};

void closeWithA400PageDocumentOpen(benchmark::State& state) {
  BenchTargets targets(state);
  double longestMs = 0;
  for (auto _ : state) {
    double closeMs = 0;
    try {
      closeMs = ProgramHome().timeToClose();
    } catch (const std::exception& failure) {
      state.SkipWithError(failure.what());
      return;
    }
    longestMs = std::max(longestMs, closeMs);
    state.SetIterationTime(closeMs / 1000.0);
  }
  targets.report("longest_close_ms", longestMs, kTargetMs);
}

BENCHMARK(closeWithA400PageDocumentOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kCloseRunSwitch) == 0) return openTheSetAndClose(argc, argv);
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
