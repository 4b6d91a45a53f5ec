// What one review card costs to resolve once its study set's rows are
// grouped: 1k, 10k and 100k strokes over 20 documents, 200 cards with a text
// extract and 4 tapes on the card's page. Target: under 20 ms per card at
// 100k strokes.
#include "bench_targets.h"
#include "services/review_content_resolver.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kDocuments = 20;
constexpr int kCards = 200;

QString documentOf(int i) { return QStringLiteral("doc-%1.pdf").arg(i % kDocuments); }

// Document and page both follow from the index, so the pairs repeat every 60 strokes: strokes 7,
// 67 and 127 all lie on page 8 of doc-7.pdf. A page in use thus holds 16 or 17 strokes out of
// 1,000, and 1,666 or 1,667 out of 100,000.
ReviewDocumentSources::Rows studySetRows(int strokes) {
  ReviewDocumentSources::Rows rows;
  for (int i = 0; i < strokes; ++i) {
    std::vector<StrokePoint> points;
    for (int p = 0; p < 16; ++p) points.push_back({p * 2.0, p * 0.5, 0.5});
    rows.strokes.push_back(std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("stroke-%1").arg(i), .studySetId = "set", .filePathName = documentOf(i),
        .layerId = QStringLiteral("layer-%1").arg(i % 3), .pageNumber = 1 + i % 30, .brushType = EBrushType::pen,
        .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 0.5, .opacity = 255,
        .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
        .offsetXOfPage = 50, .offsetYOfPage = 60, .width = 30, .height = 8}));
  }
  // Layer ids repeat from one document to the next, so a layer is told apart only by its id
  // together with the file name.
  for (int d = 0; d < kDocuments; ++d)
    for (int l = 0; l < 3; ++l)
      rows.layers.push_back({.id = QStringLiteral("layer-%1").arg(l), .studySetId = "set", .filePathName = documentOf(d),
                             .name = "L", .sortIndex = l, .isVisible = true, .isLocked = false});
  // Cards use the same remainders as the strokes, so that card 7 also lands on page 8 of doc-7.pdf
  // and has strokes to resolve at each size.
  for (int c = 0; c < kCards; ++c) {
    DocCardContent content;
    content.id = QStringLiteral("content-%1").arg(c);
    content.cardId = QStringLiteral("card-%1").arg(c);
    content.type = EPickType::textExtract;
    content.filePathName = documentOf(c);
    content.pickText = QStringLiteral("abcdefghijklmnopqrst");
    TextExtractData piece;
    piece.text = content.pickText;
    piece.pageNumber = 1 + c % 30;
    // One box for each of the 20 letters, 8 wide from x = 50, so together they fill the 160 wide
    // bounds below. Changing the text's length means changing both.
    for (int k = 0; k < 20; ++k) piece.charBounds.emplace_back(50 + k * 8, 100, 8, 12);
    piece.bounds = {QRectF(50, 100, 160, 12)};
    piece.firstCharRect = piece.charBounds.front();
    piece.lastChartRect = piece.charBounds.back();
    content.textExtractData = {piece};
    rows.contents.push_back(content);
    // The tapes run along the middle of the text line, over x 60 to 80, 90 to 110, 120 to 140 and
    // 150 to 170. Cards 60 apart share a page, so it carries 12 or 16 tapes in all.
    for (int t = 0; t < 4; ++t)
      rows.tapes.push_back({.id = QStringLiteral("tape-%1-%2").arg(c).arg(t), .studySetId = "set",
                            .filePathName = content.filePathName, .layerId = "layer-0", .pageNumber = piece.pageNumber,
                            .style = ETextureStyle::solid, .color = 0xFF00FF00, .width = 4,
                            .start = {60.0 + t * 30, 106}, .end = {80.0 + t * 30, 106}, .isVisual = true});
  }
  return rows;
}

void BM_ResolveOneReviewCard(benchmark::State& state) {
  ReviewDocumentSources::Rows rows = studySetRows(static_cast<int>(state.range(0)));
  // The tapes and cards are taken from the rows first, because grouping the sources below moves
  // the rows away. All of this stays outside the timed loop.
  const auto tapes = ReviewTapeResolver::groupTapes(rows.tapes);
  std::vector<std::shared_ptr<const DocCardWithDetail>> cards;
  for (const DocCardContent& content : rows.contents) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = content.cardId;
    card->contents.push_back(std::make_shared<DocCardContentEx>(content));
    cards.push_back(card);
  }
  const auto sources = ReviewDocumentSources::group(std::move(rows));
  int next = 0;
  double slowest = 0;
  for (auto _ : state) {
    // With 50 iterations this takes cards 0 to 49, each once.
    const auto& card = cards[static_cast<std::size_t>(next++ % kCards)];
    const auto started = std::chrono::steady_clock::now();
    // The card serves as both the reviewed card and its only answer. The tapes and sources are
    // passed by pointer and have to outlive the call.
    const ReviewResolvedContent content = ReviewContentResolver::instance().resolveContent(
        {.reviewedCard = card, .answerCards = {card}, .tapes = &tapes, .documents = &sources});
    benchmark::DoNotOptimize(content.documentPreview);
    // The slowest card is kept instead of the mean, so one slow card is enough to miss the target.
    // The content is destroyed after this reading, outside the measured time.
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  BenchTargets targets(state);
  targets.report("slowest_card_ms", slowest, 20);
}
BENCHMARK(BM_ResolveOneReviewCard)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

// The application object is made before the benchmarks run and outlives them, as Qt expects.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
