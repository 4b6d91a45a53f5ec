// One paint frame of 20 visible pages of a document whose study set holds
// 10,000 extracts, half text and half rectangles: each page's cached image
// drawn, then the extracts of the page highlighted under it, as the page
// view paints them. Frames with and without the card store alternate in the
// same run, so that the load of the machine falls on both alike. Targets:
// the frame's p99 under 16 ms and at most 2 ms over the frame without cards.
// The extracts lie on the visible pages ("dense", 500 a page) or spread over
// a 500-page document ("spread", 20 a page, 400 in the frame).
#include "../tests/support/fake_document_controller.h"
#include "bench_targets.h"
#include "controllers/pdf_card_controller_impl.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "frame_times.h"
#include "pages/study/page_highlight_painter.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kExtracts = 10000;
constexpr int kVisiblePages = 20;
constexpr int kColumns = 5;
constexpr double kZoom = 0.5;
const QSizeF kPageSize(400, 600);
const QString kDocument = QStringLiteral("doc.pdf");
constexpr double frameTargetMs = 16;
constexpr double cardCostTargetMs = 2;

QString studySetId(int pages) { return QStringLiteral("0b5c6e2a-1f3d-4c8b-9e7a-%1").arg(pages, 12, 10, QChar(u'0')); }

// Extract i lies on page 1 + i % pages, at one of a grid of places.
QCoro::Task<void> seedAsync(QString setId, int pages) {
  auto database = co_await DBHelper::instance().database();
  co_await database->transaction([setId, pages](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    DocCardRepos cards;
    DocCardContentRepos contents;
    for (int i = 0; i < kExtracts; i += 2) {
      DocCard card{.id = QStringLiteral("paint-card-%1-%2").arg(pages).arg(i), .studysetId = setId};
      for (int j = 0; j < 2; ++j) {
        const int index = i + j;
        const qint64 page = 1 + index % pages;
        const int slot = index / pages;
        const QPointF at(20 + (slot % 6) * 62, 20 + (slot / 6 % 28) * 20);
        DocCardContent content{.id = QStringLiteral("paint-extract-%1-%2").arg(pages).arg(index),
                               .cardId = card.id,
                               .studysetId = setId,
                               .type = j == 0 ? EPickType::textExtract : EPickType::rectangleExtract,
                               .color = 0xFFFFB300u};
        content.filePathName = kDocument;
        content.sortIndex = j;
        if (content.type == EPickType::textExtract) {
          content.textExtractData = {
              {.text = QStringLiteral("摘录"), .bounds = {QRectF(at, QSizeF(56, 8))}, .pageNumber = page}};
        } else {
          content.rectExtractData = {{.rect = {{.pageNumber = page, .offset = at, .width = 56, .height = 14}},
                                      .pageNumber = page}};
        }
        card.contentIds << content.id;
        card.title << QString();
        co_await contents.insertAsync(content, txn);
      }
      co_await cards.insertAsync(card, txn);
    }
  });
}

// What the page images cache holds for a page: white with a little ink.
QImage pageImage() {
  QImage image((kPageSize * kZoom).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  for (int line = 0; line < 28; ++line) painter.drawLine(10, 12 + line * 10, 180, 12 + line * 10);
  return image;
}

QPointF pageOrigin(int index) {
  return {8 + (index % kColumns) * (kPageSize.width() * kZoom + 8),
          8 + (index / kColumns) * (kPageSize.height() * kZoom + 8)};
}

// One frame: every visible page's image, then its highlights in page
// coordinates under the zoom.
void paintFrame(QImage& frame, const QImage& page, const PageHighlightPainter& highlights, int firstPage) {
  frame.fill(QColor(0xFFE8E8E8u));
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int index = 0; index < kVisiblePages; ++index) {
    const QPointF origin = pageOrigin(index);
    painter.resetTransform();
    painter.drawImage(origin, page);
    painter.translate(origin);
    painter.scale(kZoom, kZoom);
    const PageHighlightPainter::Page shown{.filePathName = kDocument,
                                           .position = firstPage + index,
                                           .pageNumber = firstPage + index,
                                           .contentOrigin = QPointF()};
    highlights.paintUnderText(painter, QRectF(QPointF(), kPageSize), shown, false, true);
  }
}

void BM_PaintFrameOfTwentyPages(benchmark::State& state) {
  const int pages = int(state.range(0));
  const QString setId = studySetId(pages);
  QCoro::waitFor(seedAsync(setId, pages));
  tk::Container::instance().put<DocumentController>(std::make_shared<FakeDocumentController>());
  auto store = std::make_shared<PdfCardControllerImpl>(StudySet{.id = setId, .name = "bench", .dir = "bench"});
  store->memoryDiagnostics = [](const QString&, const tk::Json&) {};
  QCoro::waitFor(store->initAsync());
  if (store->debugCardContentCount() != kExtracts) state.SkipWithError("not every extract loaded");
  const PageHighlightPainter withCards(nullptr, store);
  const PageHighlightPainter withoutCards(nullptr, nullptr);
  const QImage page = pageImage();
  QImage frame(1100, 1300, QImage::Format_ARGB32_Premultiplied);
  FrameTimes cards;
  FrameTimes plain;
  bool withStore = true;
  for (auto _ : state) {
    (withStore ? cards : plain).time(state, [&] { paintFrame(frame, page, withStore ? withCards : withoutCards, 1); });
    withStore = !withStore;
  }
  tk::Container::instance().remove<DocumentController>(true);
  BenchTargets targets(state);
  targets.report("p99_ms", cards.percentile(0.99), frameTargetMs);
  state.counters["p50_ms"] = cards.percentile(0.5);
  state.counters["no_cards_p50_ms"] = plain.percentile(0.5);
  state.counters["no_cards_p99_ms"] = plain.percentile(0.99);
  targets.report("cards_cost_p50_ms", cards.percentile(0.5) - plain.percentile(0.5), cardCostTargetMs);
  targets.report("cards_cost_p99_ms", cards.percentile(0.99) - plain.percentile(0.99), cardCostTargetMs);
}
BENCHMARK(BM_PaintFrameOfTwentyPages)
    ->ArgName("pages")
    ->Arg(kVisiblePages)
    ->Arg(500)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QGuiApplication>(argc, argv); }
