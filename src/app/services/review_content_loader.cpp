/*
 * Gathers the rows behind one review card and passes them to ReviewContentResolver, which turns
 * them into previews. loadAsync reads the reviewed card, then the answer cards, then the other
 * cards of the mind map preview, and fetches the strokes of their canvases last. The rows of each
 * study set sit in _rowsByStudySet, and strokes are added to them file by file.
 * withDocumentStrokesAsync and tapeLayersOf work from those same rows.
 */
#include "services/review_content_loader.h"

#include "database/db_helper.h"
#include "database/repos/beautified_handwriting_glyph_repos.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/doc_card_repos.h"
#include "database/repos/document_layer_repos.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/ex_page_repos.h"
#include "database/repos/infinite_canvas_config_repos.h"
#include "database/repos/mind_map_node_repos.h"
#include "database/repos/mind_map_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/tape_repos.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "services/review_content_resolver.h"
#include "utils/card_canvas_file_name.h"
#include "utils/stroke_loader.h"


namespace {

// The card with its contents in card order; none when it is gone.
QCoro::Task<std::shared_ptr<const DocCardWithDetail>> loadCardAsync(QString cardId, tk::SqlExecutor& database) {
  std::optional<DocCard> card = co_await DocCardRepos().getAsync(cardId, database);
  if (!card) co_return std::shared_ptr<const DocCardWithDetail>();
  auto loaded = std::make_shared<DocCardWithDetail>();
  for (DocCardContent& content : co_await DocCardContentRepos().getSortListAsync(cardId))
    loaded->contents.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
  loaded->card = std::move(*card);
  co_return loaded;
}

// The cards of the ids, each once and in order, leaving out missing ones
// and those already taken.
QCoro::Task<std::vector<std::shared_ptr<const DocCardWithDetail>>> loadCardsAsync(QStringList ids, QSet<QString>& taken,
                                                                                 tk::SqlExecutor& database) {
  std::vector<std::shared_ptr<const DocCardWithDetail>> found;
  for (const QString& id : ids) {
    if (taken.contains(id)) continue;
    // Marked before the read, so the id of a missing card is not looked up again. The caller
    // passes the same set to several calls: with R reviewed, answers R, A, B and context P, A, R,
    // C, the first call loads A and B, the second P and C.
    taken.insert(id);
    if (auto card = co_await loadCardAsync(id, database)) found.push_back(std::move(card));
  }
  co_return found;
}

// The card canvases the cards' contents show.
QSet<QString> cardCanvasesOf(const std::vector<std::shared_ptr<const DocCardWithDetail>>& cards) {
  QSet<QString> canvases;
  for (const auto& card : cards) {
    for (const auto& content : card->contents) {
      if (content->content.type == EPickType::canvas)
        canvases.insert(CardCanvasFileName::fromContentId(content->content.id));
    }
  }
  return canvases;
}

// The answer cards the content was resolved from, the reviewed card first.
std::vector<std::shared_ptr<const DocCardWithDetail>> answerCardsOf(const ReviewResolvedContent& content) {
  std::vector<std::shared_ptr<const DocCardWithDetail>> cards;
  // The previews hold the cards in the order resolveContent was given them, so the document anchor
  // is found on the same first card when the preview is built again.
  for (const ReviewResolvedCardPreview& preview : content.answerCardPreviews)
    if (preview.card) cards.push_back(preview.card);
  return cards;
}

}  // namespace

// Without a repository given, strokes are read through DrawPathRepos.
ReviewContentLoader::ReviewContentLoader(std::shared_ptr<StrokeRepository> strokes)
    : _strokes(std::make_shared<StrokeLoader>(strokes ? std::move(strokes) : std::make_shared<DrawPathRepos>())) {}

QCoro::Task<void> ReviewContentLoader::_loadStrokesAsync(StudySetRows& rows, QString studySetId, QSet<QString> files) {
  for (const QString& file : files) {
    if (rows.strokeFiles.contains(file)) continue;
    DrawPathList strokes = co_await _strokes->loadAsync(studySetId, file);
    // Recorded after the load, so a failed load is tried again, and recorded for an empty result
    // too, so a file without strokes is not asked for each time.
    rows.strokeFiles.insert(file);
    if (!strokes.empty()) rows.sources.strokes.insert(file, std::move(strokes));
  }
}

QCoro::Task<ReviewContentLoader::StudySetRows*> ReviewContentLoader::_rowsAsync(QString studySetId) {
  // The pointer returned here belongs to _rowsByStudySet; callers must not delete it.
  if (const auto cached = _rowsByStudySet.value(studySetId)) co_return cached.get();
  ReviewDocumentSources::Rows rows;
  rows.documents = co_await StudyDocumentRepos().getListAsync(studySetId);
  rows.layers = co_await DocumentLayerRepos().getListByStudysetAsync(studySetId);
  rows.objects = co_await TextOrPictureInfoRepos().getListByStudysetAsync(studySetId);
  rows.contents = co_await DocCardContentRepos().getListByStudySetAsync(studySetId);
  rows.exPages = co_await ExPageRepos().getListByStudysetAsync(studySetId);
  rows.tapes = co_await TapeRepos().getListByStudysetAsync(studySetId);
  rows.canvasConfigs = co_await InfiniteCanvasConfigRepos().getListAsync(studySetId);
  auto loaded = std::make_shared<StudySetRows>();
  // Layer visibility and tape groups are taken first, because the rows are moved away into the
  // grouped sources two steps below.
  for (const DocumentLayer& layer : rows.layers) loaded->layerVisible.insert(layer.id, layer.isVisible);
  loaded->tapes = ReviewTapeResolver::groupTapes(rows.tapes);
  loaded->sources = ReviewDocumentSources::group(std::move(rows));
  // Cached only after every read has succeeded, so a failure part way leaves no half-filled entry
  // and the next call starts over.
  _rowsByStudySet.insert(studySetId, loaded);
  co_return loaded.get();
}

QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> ReviewContentLoader::loadAsync(ReviewCard card) {
  const QString studySetId = card.studySetId;
  if (studySetId.trimmed().isEmpty()) co_return std::shared_ptr<const ReviewResolvedContent>();
  const std::shared_ptr<tk::SqliteWorker> database = co_await DBHelper::instance().database();
  const auto reviewed = co_await loadCardAsync(card.studyCardId, *database);
  if (!reviewed) co_return std::shared_ptr<const ReviewResolvedContent>();
  const std::vector<MindMapNode> nodes = co_await MindMapNodeRepos().getByStudySetAsync(studySetId);
  const std::vector<MindMap> maps = co_await MindMapRepos().getListAsync(studySetId);
  StudySetRows* rows = co_await _rowsAsync(studySetId);
  // The cached sources outlive one card, so their glyph groups are replaced here with the rows
  // just read, before anything is resolved from them.
  rows->sources.regroupGlyphs(co_await BeautifiedHandwritingGlyphRepos().getListByStudysetAsync(studySetId));
  const ReviewContentResolver& resolver = ReviewContentResolver::instance();
  // The reviewed card is already loaded and leads the answers, while the resolver's id list names
  // it again; marking it as taken keeps it from appearing twice.
  QSet<QString> taken{reviewed->card.id};
  std::vector<std::shared_ptr<const DocCardWithDetail>> answers{reviewed};
  for (auto& answer : co_await loadCardsAsync(resolver.resolveAnswerCardIdsFromFlatNodes(maps, nodes, reviewed->card.id),
                                             taken, *database))
    answers.push_back(std::move(answer));
  // Holds just the preview's cards that are not among the answers; resolveContent joins both lists
  // when it looks up a node's card.
  const auto context = co_await loadCardsAsync(
      resolver.resolveMindMapPreviewCardIdsFromFlatNodes(maps, nodes, reviewed->card.id), taken, *database);
  // Has to come before resolveContent, which builds the canvas scenes from the strokes present in
  // the sources at that moment.
  co_await _loadStrokesAsync(*rows, studySetId, cardCanvasesOf(answers) + cardCanvasesOf(context));
  co_return std::make_shared<const ReviewResolvedContent>(resolver.resolveContent({.reviewedCard = reviewed,
                                                                                    .answerCards = answers,
                                                                                    .contextCards = context,
                                                                                    .mindMaps = maps,
                                                                                    .nodes = nodes,
                                                                                    .tapes = &rows->tapes,
                                                                                    .documents = &rows->sources}));
}

QCoro::Task<std::shared_ptr<const ReviewResolvedContent>> ReviewContentLoader::withDocumentStrokesAsync(
    std::shared_ptr<const ReviewResolvedContent> content, QString studySetId) {
  // Content without a document preview is handed back as the same object, so the caller can tell
  // by the pointer that nothing changed.
  if (!content || !content->documentPreview) co_return content;
  StudySetRows* rows = co_await _rowsAsync(studySetId);
  co_await _loadStrokesAsync(*rows, studySetId, {content->documentPreview->filePathName});
  // The content is shared and const, so the new preview goes into a copy; holders of the old
  // content keep what they have.
  auto withStrokes = std::make_shared<ReviewResolvedContent>(*content);
  withStrokes->documentPreview =
      ReviewContentResolver::instance().resolveAnswerDocumentPreview(answerCardsOf(*content), rows->sources);
  co_return withStrokes;
}

// Works on cached rows alone and reads nothing from the database, so canvas tapes count once their
// study set has been loaded. A canvas block with 1 text tape, 1 geometry tape and 3 canvas tapes,
// one of them on a hidden layer, gives 2 + 2 = 4.
int ReviewContentLoader::tapeLayersOf(const ReviewResolvedContentBlock& block) const {
  int layers = int(block.tapeOverlays.size() + block.textTapeOverlays.size());
  if (block.type != ReviewResolvedBlockType::canvas) return layers;
  const QString canvas = CardCanvasFileName::fromContentId(block.contentId);
  for (auto it = _rowsByStudySet.begin(); it != _rowsByStudySet.end(); ++it) {
    // A block that names no study set is matched against every cached one.
    if (block.studySetId && it.key() != *block.studySetId) continue;
    // A tape whose layer has no row counts as visible, as SceneBuilder also treats it.
    for (const Tape& tape : it.value()->sources.tapes.value(canvas))
      if (it.value()->layerVisible.value(tape.layerId, true)) ++layers;
  }
  return layers;
}
