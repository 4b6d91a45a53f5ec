// A review session at scale.
// - One answer at 200 groups, 20,000 review cards and 400,000 review
//   records: an answer saves the card and its record, reloads the group list
//   and the statistics; beside it the list (with its statistics) and the
//   statistics alone, in the same run. Targets: an answer under 100 ms, no
//   stall of the UI loop over 16 ms, the list and the statistics each under
//   1 s.
// - To the first card of a session on a study set of 1,000,000 strokes
//   (--strokes to change) over 20 documents, each card a text cut from one
//   of them: from opening the group to the first card's content. Target:
//   under 1 s. Beside it, from turning that card over to its answer's
//   document view, which reads the strokes of its document: from the
//   database in the first session, from the disk cache in the later ones,
//   each of which begins once the document of the one before is in the
//   cache, as it is when the user comes back to the set.
#include "../tools/idle_wait.h"
#include "bench_targets.h"
#include "controllers/review_controller.h"
#include "controllers/review_session_controller.h"
#include "database/repos/draw_path_repos.h"
#include "large_stroke_document.h"
#include "database/db_helper.h"
#include "database/models/text_extract_data.h"
#include "database/repos/study_set_repos.h"
#include "database_benchmark_main.h"
#include "stall_monitor.h"
#include "thread_cpu_time.h"
#include "toolkit/di/container.h"
#include "utils/stroke_document_cache.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int kStudySets = 10;
constexpr int kGroups = 200;
constexpr int kCards = 20'000;
constexpr int kRecords = 400'000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kSessionCards = 10;
constexpr int kCacheDeadlineMs = 30'000;
int gStrokes = 1'000'000;

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Each benchmark writes a note.db of its own.
void useFreshDataDirectory(const QString& path) {
  await(DBHelper::instance().close());
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), path);
}

double medianOf(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  return figures.empty() ? 0 : figures[figures.size() / 2];
}

// Runs the loop until the document's strokes are in the disk cache, for
// at most kCacheDeadlineMs: the cache's workers yield to everything else,
// so on a loaded machine its write takes a while.
void waitForTheDiskCache(const QString& setId, const QString& file) {
  const auto state = await(DrawPathRepos().storedStateAsync(setId, file));
  if (!state) return;
  const QString entry = await(StrokeDocumentCache::directoryAsync()) + "/" + state->cacheKey + ".bin";
  idle_wait::until([&] { return QFileInfo::exists(entry); }, kCacheDeadlineMs);
}

double millisOf(const std::function<void()>& work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return clock.nsecsElapsed() / 1e6;
}

// The rows are made by the database itself from a counter: a card in
// three is due, the others fall due over the next month; each card has
// twenty answers over the last 200 days.
void writeReviewRows(tk::SqlExecutor& database, const QStringList& setIds) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  StudySetRepos sets;
  for (const QString& id : setIds) {
    if (!await(sets.insertAsync({.id = id, .name = "学习集", .dir = "/unused", .ownerAccountId = StudySet::guestOwnerId},
                                database))) {
      qFatal("could not write the study sets");
    }
  }
  const QString counter = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
  const auto setOf = [&](const QString& index) {
    QString cases = QStringLiteral("CASE %1 % %2").arg(index).arg(kStudySets);
    for (int s = 0; s < kStudySets; ++s) cases += QStringLiteral(" WHEN %1 THEN '%2'").arg(s).arg(setIds[s]);
    return cases + QStringLiteral(" END");
  };
  const std::vector<QString> statements = {
      QStringLiteral("INSERT INTO ReviewCardGroups (id, studySetId, name, sortIndex, cardCount, lastReviewTime, "
                     "creationTime, isDeleted) ") +
          counter.arg(kGroups - 1) +
          QStringLiteral("SELECT 'group-' || i, %1, '复习组 ' || i, i, %2, %3 - i * 60000, %3, 0 FROM n")
              .arg(setOf("i"))
              .arg(kCards / kGroups)
              .arg(now),
      QStringLiteral("INSERT INTO ReviewCards (id, groupId, studySetId, studyCardId, reviewSortIndex, nextReviewTime, "
                     "lastReviewTime, creationTime, updatedTime, lastDifficulty, reviewCount) ") +
          counter.arg(kCards - 1) +
          QStringLiteral("SELECT 'card-' || i, 'group-' || (i % %1), %2, 'study-card-' || i, i, "
                         "CASE WHEN i % 3 = 0 THEN %3 - 3600000 ELSE %3 + (i % 30) * %4 END, %3 - %4, %3 - 200 * %4, "
                         "%3, i % 3, 20 FROM n")
              .arg(kGroups)
              .arg(setOf("(i % " + QString::number(kGroups) + ")"))
              .arg(now)
              .arg(kDayMs),
      QStringLiteral("INSERT INTO ReviewRecords (id, reviewCardId, reviewedAt, difficulty) ") +
          counter.arg(kRecords - 1) +
          QStringLiteral("SELECT 'record-' || i, 'card-' || (i % %1), %2 - (i / %1) * 10 * %3 - i % 1000, i % 3 FROM n")
              .arg(kCards)
              .arg(now)
              .arg(kDayMs),
  };
  for (const QString& sql : statements) await(database.execute(sql));
}

void BM_OneAnswerAt200Groups(benchmark::State& state) {
  const QTemporaryDir dataDir;
  useFreshDataDirectory(dataDir.path());
  auto database = await(DBHelper::instance().database());
  QStringList setIds;
  for (int s = 0; s < kStudySets; ++s) setIds << QUuid::createUuid().toString(QUuid::WithoutBraces);
  writeReviewRows(*database, setIds);
  const auto controller = tk::Container::instance().put(std::make_shared<ReviewController>(), true);
  await(controller->loadReviewGroupItemsAsync());
  if (controller->reviewGroupItems.value().size() != std::size_t(kGroups)) state.SkipWithError("groups missing");

  std::vector<double> answers, stalls, stallCpu, lists, stats, listCpu, statsCpu;
  int next = 0;
  for (auto _ : state) {
    // A due card each time, answered once.
    const QString card = QStringLiteral("card-%1").arg(3 * next++);
    const StallMonitor monitor;
    std::optional<ReviewCard> saved;
    answers.push_back(millisOf([&] {
      saved = await(controller->saveReviewResultAsync(ReviewDifficulty::normal, card, QDateTime::currentDateTime()));
    }));
    stalls.push_back(monitor.longestMs());
    stallCpu.push_back(monitor.longestCpuMs());
    if (!saved) state.SkipWithError("the answer was not saved");
    state.PauseTiming();
    double cpuBefore = processCpuMs();
    lists.push_back(millisOf([&] { await(controller->loadReviewGroupItemsAsync()); }));
    listCpu.push_back(processCpuMs() - cpuBefore);
    cpuBefore = processCpuMs();
    stats.push_back(millisOf([&] { await(controller->loadReviewStatsSummaryAsync()); }));
    statsCpu.push_back(processCpuMs() - cpuBefore);
    state.ResumeTiming();
  }
  BenchTargets targets(state);
  targets.report("answerMs", medianOf(answers), 100);
  targets.report("longestStallMs", *std::max_element(stalls.begin(), stalls.end()), 16);
  state.counters["longestStallCpuMs"] = *std::max_element(stallCpu.begin(), stallCpu.end());
  targets.report("listWithStatisticsAloneMs", medianOf(lists), 1000);
  targets.report("statisticsAloneMs", medianOf(stats), 1000);
  // Of every thread: what they cost a machine whose cores are busy.
  state.counters["listWithStatisticsAloneCpuMs"] = medianOf(listCpu);
  state.counters["statisticsAloneCpuMs"] = medianOf(statsCpu);
  tk::Container::instance().remove<ReviewController>(true);
  await(DBHelper::instance().close());
}
BENCHMARK(BM_OneAnswerAt200Groups)->Unit(benchmark::kMillisecond)->Iterations(9);

// The set's strokes are copies of one written through the repository, so
// their points are stored as the application stores them; each of the
// group's cards is a text cut from the first page of one of the set's
// documents.
ReviewCardGroup writeLargeStudySet(tk::SqlExecutor& database, const QString& setId) {
  if (!await(StudySetRepos().insertAsync(
          {.id = setId, .name = "大学习集", .dir = "/unused", .ownerAccountId = StudySet::guestOwnerId}, database))) {
    qFatal("could not write the study set");
  }
  // A short stroke: a million of them stay near 200 MB.
  auto stroke = LargeStrokeDocument::makeStroke(0, LargeStrokeDocument::filePathName, 12);
  if (!await(DrawPathRepos().replaceBatchAsync({}, {stroke}))) qFatal("could not write a stroke");
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QString counter = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
  await(database.execute(
      QStringLiteral("INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, "
                     "color, baseStrokeWidth, unitVersion, opacity, points, positionType, offsetXOfPage, "
                     "offsetYOfPage, width, height, creationTime, lastUpdateTime, coordinateUnitVersion, "
                     "strokeAlgorithmVersion, traceCalmness) ") +
      counter.arg(gStrokes - 1) +
      QStringLiteral("SELECT 'stroke-copy-' || i, ?, 'doc-' || (i % 20) || '.pdf', layerId, 1 + i % 300, brushType, "
                     "pathType, color, baseStrokeWidth, unitVersion, opacity, points, positionType, "
                     "offsetXOfPage + i % 500, offsetYOfPage + i % 700, width, height, creationTime, lastUpdateTime, "
                     "coordinateUnitVersion, strokeAlgorithmVersion, traceCalmness FROM n, DrawPaths WHERE id = ?"),
      {setId.toStdString(), stroke->id.toStdString()}));
  const TextExtractData cut{.text = "文字", .bounds = {QRectF(72, 72, 120, 14)}, .pageNumber = 1};
  const tk::SqlArgs args = {setId.toStdString(), now};
  const tk::SqlArgs contentArgs = {setId.toStdString(), now, tk::Json::array({cut.toMap()}).dump()};
  await(database.execute(
      QStringLiteral("INSERT INTO ReviewCardGroups (id, studySetId, name, sortIndex, cardCount, creationTime, isDeleted) "
                     "VALUES ('large-group', ?, '大组', 0, %1, ?, 0)")
          .arg(kSessionCards),
      args));
  const std::vector<std::pair<QString, tk::SqlArgs>> rows = {
      {QStringLiteral("INSERT INTO DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, "
                     "creationTime) ") +
          counter.arg(kSessionCards) +
          QStringLiteral("SELECT 'study-card-' || i, ?1, 4280391411, '[\"卡片 ' || i || '\"]', '[]', "
                         "'[\"study-text-' || i || '\"]', ?2, ?2 FROM n"),
       args},
      {QStringLiteral("INSERT INTO DocCardContents (id, cardId, studysetId, filePathName, type, color, "
                     "textExtractData, rectExtractData, pickText, extractPicture, position, creationTime, sortIndex, "
                     "includeHyperLinks) ") +
          counter.arg(kSessionCards) +
          QStringLiteral("SELECT 'study-text-' || i, 'study-card-' || i, ?1, 'doc-' || (i % 20) || '.pdf', 0, "
                         "4280391411, ?3, '[]', '文字 ' || i, '', '', ?2, 0, '[]' FROM n"),
       contentArgs},
      {QStringLiteral("INSERT INTO ReviewCards (id, groupId, studySetId, studyCardId, reviewSortIndex, creationTime, "
                     "updatedTime, reviewCount) ") +
          counter.arg(kSessionCards) +
          QStringLiteral("SELECT 'large-card-' || i, 'large-group', ?1, 'study-card-' || i, i, ?2, ?2, 0 FROM n"),
       args},
  };
  for (const auto& [sql, rowArgs] : rows) await(database.execute(sql, rowArgs));
  return {.id = "large-group", .studySetId = setId, .name = "大组", .cardCount = kSessionCards};
}

std::size_t documentStrokesOf(const ReviewSessionController& session) {
  std::size_t strokes = 0;
  const auto content = session.resolvedContent.value();
  if (content && content->documentPreview)
    for (const auto& layer : content->documentPreview->scene.layers) strokes += layer.drawPaths.size();
  return strokes;
}

void BM_FirstCardOfASessionOnAMillionStrokes(benchmark::State& state) {
  const QTemporaryDir dataDir;
  useFreshDataDirectory(dataDir.path());
  auto database = await(DBHelper::instance().database());
  const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const ReviewCardGroup group = writeLargeStudySet(*database, setId);
  tk::Container::instance().put(std::make_shared<ReviewController>(), true);
  std::vector<double> firstCards, documentViews, stalls;
  std::size_t questionStrokes = 0;
  std::size_t answerStrokes = 0;
  for (auto _ : state) {
    QString shownDocument;
    {
      // A new session each time, as a new page has.
      const auto session = std::make_shared<ReviewSessionController>();
      const StallMonitor monitor;
      firstCards.push_back(millisOf([&] {
        await(session->openGroupAsync(group));
        if (!session->resolvedContent.value()) state.SkipWithError("the first card has no content");
      }));
      questionStrokes = documentStrokesOf(*session);
      stalls.push_back(monitor.longestMs());
      documentViews.push_back(millisOf([&] {
        session->flipCurrentSide();
        await(session->setAnswerViewModeAsync(ReviewAnswerViewMode::document));
      }));
      answerStrokes = documentStrokesOf(*session);
      if (const auto content = session->resolvedContent.value(); content && content->documentPreview)
        shownDocument = content->documentPreview->filePathName;
    }
    state.PauseTiming();
    waitForTheDiskCache(setId, shownDocument);
    state.ResumeTiming();
  }
  BenchTargets targets(state);
  targets.report("firstCardMs", medianOf(firstCards), 1000);
  state.counters["coldFirstCardMs"] = firstCards.front();
  state.counters["longestStallMs"] = *std::max_element(stalls.begin(), stalls.end());
  state.counters["documentViewMs"] = medianOf(documentViews);
  state.counters["coldDocumentViewMs"] = documentViews.front();
  state.counters["strokes"] = gStrokes;
  state.counters["questionDocumentStrokes"] = questionStrokes;
  state.counters["answerDocumentStrokes"] = answerStrokes;
  tk::Container::instance().remove<ReviewController>(true);
  await(DBHelper::instance().close());
}
BENCHMARK(BM_FirstCardOfASessionOnAMillionStrokes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith("--strokes=")) gStrokes = argument.mid(10).toInt();
  }
  return runDatabaseBenchmarks(argc, argv);
}
