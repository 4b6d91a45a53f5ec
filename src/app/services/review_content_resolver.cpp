/*
 * Turns rows already loaded into the previews a review card shows: question, answers, mind map and
 * document. One node is chosen to stand for the reviewed card; its children name the answer cards,
 * and its surroundings in the same map form the mind map preview. The document preview hangs on
 * the first extract of the first answer card. Document pages and card canvases share
 * buildDocumentScene, which sorts annotations into visible layers. Nothing here reads the
 * database, so what the caller did not load is simply absent from the result.
 */
#include "services/review_content_resolver.h"

#include "utils/card_canvas_file_name.h"
#include "utils/card_rich_text_helper.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Ranks a map that is not in the list behind listed ones, whose order is their list index.
constexpr qint64 unlistedMapOrder = 1073741824;
// Layers are put out by descending index, so an unlisted layer comes ahead of those with a smaller
// index.
constexpr qint64 fallbackLayerSortIndex = 1048576;
// Used for a node without a card and for one whose card was not passed in.
constexpr QRgb cardlessNodeColor = 0xFFE5E7EB;

struct MapRank {
  bool isMaster;
  qint64 order;
};

// The order is the map's position in the list, so callers decide precedence among maps by how they
// sort it.
MapRank rankOfMap(const std::vector<MindMap>& mindMaps, const QString& mindMapId) {
  for (std::size_t i = 0; i < mindMaps.size(); ++i)
    if (mindMaps[i].id == mindMapId) return {mindMaps[i].isMaster, static_cast<qint64>(i)};
  return {false, unlistedMapOrder};
}

// A card can sit on several nodes; this picks the one that stands for it, or null when no node has
// the card. The pointer leads into nodes and is valid as long as that vector is left unchanged.
const MindMapNode* findPreferredFlatNodeForCard(const std::vector<MindMap>& mindMaps,
                                                const std::vector<MindMapNode>& nodes, const QString& cardId) {
  const MindMapNode* best = nullptr;
  auto keyOf = [&mindMaps](const MindMapNode& node) {
    const MapRank rank = rankOfMap(mindMaps, node.mindMapId);
    // Smaller wins, and false sorts before true, hence the negated isMaster. A node in a master
    // map at index 2 with sortIndex 9 gives (false, 2, 9) and beats (true, 0, 1) from another map
    // at index 0.
    return std::make_tuple(!rank.isMaster, rank.order, node.sortIndex, node.creationTime.toMSecsSinceEpoch());
  };
  for (const MindMapNode& node : nodes) {
    if (node.cardId != cardId) continue;
    // The strict comparison keeps the earlier node when the keys are equal.
    if (!best || keyOf(node) < keyOf(*best)) best = &node;
  }
  return best;
}

// The id comes last as a tie-break, so nodes with equal index, position and time still get a fixed
// order.
bool precedesInNodeOrder(const MindMapNode* a, const MindMapNode* b) {
  return std::make_tuple(a->sortIndex, a->positionY, a->positionX, a->creationTime.toMSecsSinceEpoch(), a->id) <
         std::make_tuple(b->sortIndex, b->positionY, b->positionX, b->creationTime.toMSecsSinceEpoch(), b->id);
}

// The nodes of the map whose parent is parentId, in node order, each id once.
std::vector<const MindMapNode*> nodesUnder(const std::vector<MindMapNode>& nodes, const QString& mindMapId,
                                           const QString& parentId) {
  std::vector<const MindMapNode*> found;
  QSet<QString> seen;
  // Both the map and the parent must match. A root has no parentId, and an empty optional equals
  // no string, so roots are not picked up.
  for (const MindMapNode& node : nodes)
    if (node.mindMapId == mindMapId && node.parentId == parentId) found.push_back(&node);
  std::stable_sort(found.begin(), found.end(), precedesInNodeOrder);
  // Runs after the sort, so of several rows with one id the first in node order stays. The set is
  // captured by reference because the algorithm may copy the predicate.
  std::erase_if(found, [&seen](const MindMapNode* node) {
    if (seen.contains(node->id)) return true;
    seen.insert(node->id);
    return false;
  });
  return found;
}

std::vector<const MindMapNode*> resolveDirectChildrenFromFlatNodes(const std::vector<MindMapNode>& nodes,
                                                                   const MindMapNode& node) {
  return nodesUnder(nodes, node.mindMapId, node.id);
}

// Collects the parent, the siblings, the focus and its direct children, each id once. For parent P
// with children A, F, B and focus F with child C the result is P, A, F, B, C; the grandparent and
// the children of A and B stay out.
std::vector<const MindMapNode*> resolveMindMapContextNodesFromFlatNodes(const std::vector<MindMapNode>& nodes,
                                                                        const MindMapNode& focus) {
  std::vector<const MindMapNode*> context;
  QSet<QString> seen;
  auto add = [&](const MindMapNode* node) {
    // Filtering by id also ends the matter when broken links make a node its own parent or child.
    if (!node || seen.contains(node->id)) return;
    seen.insert(node->id);
    context.push_back(node);
  };
  if (focus.parentId) {
    const auto parent = std::find_if(nodes.begin(), nodes.end(), [&](const MindMapNode& node) {
      return node.mindMapId == focus.mindMapId && node.id == *focus.parentId;
    });
    // A parent id without a matching node adds no parent, yet the siblings that share the id are
    // still collected.
    if (parent != nodes.end()) add(&*parent);
    for (const MindMapNode* sibling : nodesUnder(nodes, focus.mindMapId, *focus.parentId)) add(sibling);
  }
  // Needed for a root, which has no siblings to bring it in; otherwise the sibling list already
  // held the focus and this adds nothing.
  add(&focus);
  for (const MindMapNode* child : resolveDirectChildrenFromFlatNodes(nodes, focus)) add(child);
  return context;
}

// Gives a title to a node shown without a card. A sub map node takes the name of its map, or a
// general label when that map is not listed; a node that names a card which was not loaded gets no
// title.
std::optional<QString> resolveMindMapNodeFallbackTitle(const std::vector<MindMap>& mindMaps,
                                                       const MindMapNode& node) {
  if (node.nodeType == NodeType::subMap && node.subMapId) {
    for (const MindMap& map : mindMaps)
      if (map.id == *node.subMapId) return map.name;
    return QStringLiteral("子脑图");
  }
  if (!node.cardId) return QStringLiteral("未关联卡片");
  return std::nullopt;
}

// Contents that yield no block are dropped, so positions here need not match those in the card.
// Canvas blocks come without their scene, which resolveAnswerMindMapPreview fills in.
std::vector<ReviewResolvedContentBlock> blocksOfCard(const DocCardWithDetail& card) {
  std::vector<ReviewResolvedContentBlock> blocks;
  for (const auto& content : card.contents)
    if (auto block = content ? buildReviewResolvedContentBlock(content->content) : std::nullopt)
      blocks.push_back(std::move(*block));
  return blocks;
}

ReviewMindMapNodePreview buildMindMapNodePreview(const MindMapNode& node, const std::vector<MindMap>& mindMaps,
                                                 const ReviewCardMap& cards, const QSet<QString>& contextIds,
                                                 const QString& focusedId) {
  ReviewMindMapNodePreview preview;
  preview.id = node.id;
  // A link to a node outside the preview is left out, so each parentId set here leads to a node
  // that is shown. The focus's parent, for instance, loses its link to the grandparent.
  if (node.parentId && contextIds.contains(*node.parentId)) preview.parentId = node.parentId;
  preview.nodeType = node.nodeType;
  preview.branchStyle = node.branchStyle;
  preview.isFocused = node.id == focusedId;
  preview.position = {node.positionX, node.positionY};
  preview.width = node.width;
  preview.titleTextFontSize = node.titleTextFontSize;
  preview.contentTextFontSize = node.contentTextFontSize;
  // An id missing from the map yields a null pointer, which takes the same path as a node without
  // a card.
  const auto card = node.cardId ? cards.value(*node.cardId) : nullptr;
  if (card) {
    preview.color = card->card.color;
    preview.title = buildReviewCardTitle(*card);
    preview.blocks = blocksOfCard(*card);
  } else {
    preview.color = cardlessNodeColor;
    preview.title = resolveMindMapNodeFallbackTitle(mindMaps, node);
  }
  return preview;
}

// Requires position data as well as the extract type; an extract without any has no place in the
// document to point to.
std::optional<ReviewDocumentAnchor> buildDocumentAnchor(const DocCardContent& content) {
  if (content.type == EPickType::textExtract && !content.textExtractData.empty())
    return ReviewDocumentAnchor{content.id, ReviewDocumentAnchorType::textExtract, content.textExtractData, {}};
  if (content.type == EPickType::rectangleExtract && !content.rectExtractData.empty())
    return ReviewDocumentAnchor{content.id, ReviewDocumentAnchorType::rectangleExtract, {}, content.rectExtractData};
  return std::nullopt;
}

std::optional<ReviewDocumentExtractPreview> buildDocumentExtractPreview(const DocCardContent& content,
                                                                        const QString& anchorContentId) {
  const bool isText = content.type == EPickType::textExtract && !content.textExtractData.empty();
  const bool isRect = content.type == EPickType::rectangleExtract && !content.rectExtractData.empty();
  // The same test as for anchors, so any content that can be the anchor also appears among the
  // scene's extracts.
  if (!isText && !isRect) return std::nullopt;
  ReviewDocumentExtractPreview extract;
  extract.type = content.type;
  extract.color = content.color;
  // Without a style of its own, a text extract gets border and fill, a rectangle extract the
  // border alone.
  extract.displayStyle =
      content.extractDisplayStyle.value_or(isText ? EExtractDisplayStyle::borderFill : EExtractDisplayStyle::border);
  extract.isAnchor = content.id == anchorContentId;
  if (isText)
    extract.textExtractData = content.textExtractData;
  else
    extract.rectExtractData = content.rectExtractData;
  return extract;
}

// Collects the items of one layer while a scene is built; build then sorts them and gives them up.
struct ReviewLayerBucket {
  QString layerId;
  QString name;
  qint64 sortIndex = 0;
  std::vector<ReviewDocumentDrawObjectPreview> drawObjects;
  std::vector<ReviewDocumentDrawPathPreview> drawPaths;
  std::vector<ReviewDocumentTapePreview> tapes;

  // Callable on an rvalue only, because it moves the lists out and leaves the bucket spent.
  ReviewDocumentLayerPreview build() && {
    auto byPageThenId = [](const auto& a, const auto& b) {
      // Page first, then id: an item z on page 1 precedes an item a on page 2. Text, pictures and
      // glyphs share drawObjects, so they are ordered together here and not by the order they were
      // added.
      return std::make_pair(pageOf(a), idOf(a)) < std::make_pair(pageOf(b), idOf(b));
    };
    std::sort(drawObjects.begin(), drawObjects.end(), byPageThenId);
    std::sort(drawPaths.begin(), drawPaths.end(), byPageThenId);
    std::sort(tapes.begin(), tapes.end(), byPageThenId);
    return {name, std::move(drawObjects), std::move(drawPaths), std::move(tapes)};
  }

 private:
  // Draw paths offer page and id as functions, not fields. Overload resolution prefers these plain
  // functions to the templates below, which read fields.
  static qint64 pageOf(const ReviewDocumentDrawPathPreview& path) { return path.pageNumber(); }
  static const QString& idOf(const ReviewDocumentDrawPathPreview& path) { return path.id(); }
  template <typename Item>
  static qint64 pageOf(const Item& item) {
    return item.pageNumber;
  }
  template <typename Item>
  static const QString& idOf(const Item& item) {
    return item.id;
  }
};

// Distributes a document's items over its layers: construct it with the layer rows, ask bucketFor
// for each item, and call build once at the end.
class SceneBuilder {
 public:
  explicit SceneBuilder(const std::vector<DocumentLayer>& layers) {
    for (const DocumentLayer& layer : layers) {
      if (!layer.isVisible) {
        // Hidden ids are kept apart so that bucketFor can tell a hidden layer, whose items are
        // dropped, from one without a row, whose items are shown.
        _hidden.insert(layer.id);
        continue;
      }
      _buckets[layer.id] = ReviewLayerBucket{layer.id, layer.name, layer.sortIndex, {}, {}, {}};
    }
  }

  // None for an item of a hidden layer.
  ReviewLayerBucket* bucketFor(const QString& layerId) {
    if (_hidden.contains(layerId)) return nullptr;
    auto found = _buckets.find(layerId);
    // An item whose layer has no row gets a bucket made for that layer id, and later items with
    // the same id join it.
    if (found == _buckets.end())
      found = _buckets.emplace(layerId, ReviewLayerBucket{layerId, QStringLiteral("图层"), fallbackLayerSortIndex, {}, {}, {}})
                  .first;
    return &found->second;
  }

  std::vector<ReviewDocumentLayerPreview> build() && {
    std::vector<ReviewLayerBucket*> ordered;
    for (auto& [id, bucket] : _buckets) ordered.push_back(&bucket);
    // The larger sortIndex comes first: layers with 5 and 3 are put out as 5, 3. Equal indexes
    // fall back to the layer id, so the order does not vary between runs.
    std::sort(ordered.begin(), ordered.end(), [](const ReviewLayerBucket* a, const ReviewLayerBucket* b) {
      return a->sortIndex != b->sortIndex ? a->sortIndex > b->sortIndex : a->layerId < b->layerId;
    });
    std::vector<ReviewDocumentLayerPreview> layers;
    // A visible layer without items still yields an entry, because its bucket was made from the
    // layer row.
    for (ReviewLayerBucket* bucket : ordered) layers.push_back(std::move(*bucket).build());
    return layers;
  }

 private:
  QSet<QString> _hidden;
  std::map<QString, ReviewLayerBucket> _buckets;
};

ReviewDocumentDrawObjectPreview buildDrawObjectPreview(const TextOrPictureInfo& object) {
  ReviewDocumentDrawObjectPreview preview;
  preview.id = object.id;
  // Every type other than picture is handled as text, and this choice decides below which of the
  // two payloads is filled.
  preview.type = object.type == EDrawType::picture ? ReviewDocumentDrawObjectType::picture
                                                   : ReviewDocumentDrawObjectType::text;
  preview.pageNumber = object.pageNumber;
  preview.width = object.width;
  preview.height = object.height;
  preview.offsetX = object.offsetX;
  preview.offsetY = object.offsetY;
  preview.radian = object.radian;
  if (preview.type == ReviewDocumentDrawObjectType::picture)
    preview.pictureData = object.data;
  else
    preview.styledCharacters = object.combineChars;
  // The update time in milliseconds serves as version, so it changes when the row gets a new
  // update time.
  preview.version = object.lastUpdateTime.toMSecsSinceEpoch();
  return preview;
}

// Presents a glyph as a draw object, so that it shares layers and sorting with the text objects.
// The type keeps the struct's default.
ReviewDocumentDrawObjectPreview buildGlyphPreview(const BeautifiedHandwritingGlyph& glyph) {
  ReviewDocumentDrawObjectPreview preview;
  preview.id = glyph.id;
  preview.pageNumber = glyph.pageNumber;
  preview.width = glyph.width;
  preview.height = glyph.height;
  preview.offsetX = glyph.offsetX;
  preview.offsetY = glyph.offsetY;
  preview.radian = glyph.radian;
  TextStyle style;
  style.color = glyph.color;
  style.fontSize = glyph.fontSize;
  style.fontFamily = glyph.fontFamily;
  // The whole glyph text goes in as one styled entry.
  preview.styledCharacters.emplace_back(glyph.text, style);
  preview.version = glyph.lastUpdateTime.toMSecsSinceEpoch();
  return preview;
}

template <typename Row>
const std::vector<Row>& groupOf(const QHash<QString, std::vector<Row>>& groups, const QString& file) {
  // Lets the function return a reference in both cases, so a file without rows needs no special
  // handling and a file with many is not copied.
  static const std::vector<Row> none;
  const auto found = groups.constFind(file);
  return found == groups.constEnd() ? none : *found;
}

// Gathers everything lying on one file. The same code serves PDF documents and card canvases, as
// both group their rows under a file name.
ReviewDocumentScene buildDocumentScene(const QString& file, const ReviewDocumentSources& sources,
                                       const QString& anchorContentId) {
  ReviewDocumentScene scene;
  for (const DocCardContent& content : groupOf(sources.contents, file))
    if (auto extract = buildDocumentExtractPreview(content, anchorContentId)) scene.extracts.push_back(std::move(*extract));

  // Layers have to be known before the first item is placed; otherwise items of hidden layers
  // would land in fallback buckets.
  SceneBuilder builder(groupOf(sources.layers, file));
  for (const TextOrPictureInfo& object : groupOf(sources.objects, file))
    if (auto* bucket = builder.bucketFor(object.layerId)) bucket->drawObjects.push_back(buildDrawObjectPreview(object));
  for (const BeautifiedHandwritingGlyph& glyph : groupOf(sources.glyphs, file))
    if (auto* bucket = builder.bucketFor(glyph.layerId)) bucket->drawObjects.push_back(buildGlyphPreview(glyph));
  for (const auto& stroke : sources.strokes.value(file))
    if (stroke->visable)
      if (auto* bucket = builder.bucketFor(stroke->layerId)) bucket->drawPaths.push_back({stroke});
  for (const Tape& tape : groupOf(sources.tapes, file))
    if (auto* bucket = builder.bucketFor(tape.layerId))
      bucket->tapes.push_back({tape.id, tape.pageNumber, tape.start, tape.end, tape.width});
  // This empties the builder, so items added after it would be lost.
  scene.layers = std::move(builder).build();

  scene.exPages = groupOf(sources.exPages, file);
  // Sorts the scene's own copy and leaves the sources as they were. Being stable, it keeps
  // inserted pages with the same page number in their source order.
  std::stable_sort(scene.exPages.begin(), scene.exPages.end(),
                   [](const ExPage& a, const ExPage& b) { return a.pageNumber < b.pageNumber; });
  const auto config = sources.canvasConfigs.constFind(file);
  // Without a config row the background keeps the scene's default.
  if (config != sources.canvasConfigs.constEnd()) scene.backgroundStyle = config->backgroundStyle;
  return scene;
}

// A card canvas has no lookup among the document rows: its file name is derived from the content
// id, and it is marked as existing even when nothing has been drawn on it.
std::shared_ptr<const ReviewDocumentPreview> buildCardCanvasContent(const QString& contentId,
                                                                    const ReviewDocumentSources& sources) {
  auto canvas = std::make_shared<ReviewDocumentPreview>();
  canvas->filePathName = CardCanvasFileName::fromContentId(contentId);
  canvas->documentType = DocumentType::infiniteCanvas;
  canvas->documentExists = true;
  canvas->scene = buildDocumentScene(canvas->filePathName, sources, QString());
  return canvas;
}

}  // namespace

QString ReviewDocumentPreview::displayName() const {
  // An alias of blanks counts as none, so the file name is shown in its place.
  const QString alias = aliasName.value_or(QString()).trimmed();
  return alias.isEmpty() ? filePathName : alias;
}

QStringList ReviewContentResolver::resolveAnswerCardIdsFromFlatNodes(const std::vector<MindMap>& mindMaps,
                                                                     const std::vector<MindMapNode>& nodes,
                                                                     const QString& cardId) const {
  // The reviewed card leads and stays the sole answer when it is on no map. The check below also
  // skips a child node that carries the reviewed card again.
  QStringList ids{cardId};
  const MindMapNode* node = findPreferredFlatNodeForCard(mindMaps, nodes, cardId);
  if (!node) return ids;
  for (const MindMapNode* child : resolveDirectChildrenFromFlatNodes(nodes, *node))
    if (child->cardId && !ids.contains(*child->cardId)) ids.push_back(*child->cardId);
  return ids;
}

QStringList ReviewContentResolver::resolveMindMapPreviewCardIdsFromFlatNodes(const std::vector<MindMap>& mindMaps,
                                                                             const std::vector<MindMapNode>& nodes,
                                                                             const QString& cardId) const {
  const MindMapNode* node = findPreferredFlatNodeForCard(mindMaps, nodes, cardId);
  if (!node) return {cardId};
  QStringList ids;
  // Follows the order of the context nodes, so the parent's card comes first when it has one.
  // Several nodes with one card add its id once, and nodes without a card add none.
  for (const MindMapNode* member : resolveMindMapContextNodesFromFlatNodes(nodes, *node))
    if (member->cardId && !ids.contains(*member->cardId)) ids.push_back(*member->cardId);
  return ids;
}

std::shared_ptr<const ReviewMindMapPreview> ReviewContentResolver::resolveAnswerMindMapPreview(
    const std::vector<MindMap>& mindMaps, const std::vector<MindMapNode>& nodes, const ReviewCardMap& cards,
    const QString& cardId, const ReviewDocumentSources* documents) const {
  const MindMapNode* focus = findPreferredFlatNodeForCard(mindMaps, nodes, cardId);
  if (!focus) return nullptr;
  const auto context = resolveMindMapContextNodesFromFlatNodes(nodes, *focus);
  QSet<QString> contextIds;
  // All ids are collected before the first node preview is built, since a node's parent may come
  // later in the list.
  for (const MindMapNode* node : context) contextIds.insert(node->id);
  auto preview = std::make_shared<ReviewMindMapPreview>();
  preview->focusedNodeId = focus->id;
  for (const MindMapNode* node : context)
    preview->nodes.push_back(buildMindMapNodePreview(*node, mindMaps, cards, contextIds, focus->id));
  // Fills in the scenes that blocksOfCard left open; without documents the canvas blocks stay as
  // they are.
  if (documents)
    for (ReviewMindMapNodePreview& node : preview->nodes)
      for (ReviewResolvedContentBlock& block : node.blocks)
        if (block.type == ReviewResolvedBlockType::canvas)
          block.canvasContent = buildCardCanvasContent(block.contentId, *documents);
  return preview;
}

std::shared_ptr<const ReviewDocumentPreview> ReviewContentResolver::resolveAnswerDocumentPreview(
    const std::vector<std::shared_ptr<const DocCardWithDetail>>& answerCards,
    const ReviewDocumentSources& sources) const {
  // The reviewed card is expected in front, and the other answer cards are not searched for an
  // anchor.
  if (answerCards.empty() || !answerCards.front()) return nullptr;
  const DocCardContent* anchorContent = nullptr;
  std::optional<ReviewDocumentAnchor> anchor;
  for (const auto& content : answerCards.front()->contents) {
    if (!content) continue;
    anchor = buildDocumentAnchor(content->content);
    // The first content with a usable anchor wins; a text input or canvas before it is passed
    // over.
    if (anchor) {
      anchorContent = &content->content;
      break;
    }
  }
  if (!anchor) return nullptr;
  const QString& file = anchorContent->filePathName;
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->filePathName = file;
  const auto document = sources.documents.constFind(file);
  // A file without a document row still gets its anchor and scene; the fields below then keep
  // their defaults, documentExists among them.
  if (document != sources.documents.constEnd()) {
    preview->pageOrder = document->pageOrder;
    preview->aliasName = document->aliasName;
    preview->documentType = document->type;
    preview->documentExists = true;
    preview->kuotuLeft = document->kuotuLeft;
    preview->kuotuRight = document->kuotuRight;
    preview->kuotuTop = document->kuotuTop;
    preview->kuotuBottom = document->kuotuBottom;
    preview->pageMargins = document->pageMargins;
    preview->position = document->position;
  }
  preview->anchorContentId = anchorContent->id;
  // anchorContent points into the card, not into the moved anchor, so its id can still be read for
  // the scene.
  preview->anchor = std::move(*anchor);
  preview->scene = buildDocumentScene(file, sources, anchorContent->id);
  return preview;
}

// Assembles the four previews from one set of inputs. reviewedCard must not be null, because its
// id is read below without a check.
ReviewResolvedContent ReviewContentResolver::resolveContent(const Inputs& inputs) const {
  // Empty groups take the place of inputs left out, so the resolvers can take references.
  static const ReviewTapeGroups noTapes;
  static const ReviewDocumentSources noDocuments;
  const ReviewTapeGroups& tapes = inputs.tapes ? *inputs.tapes : noTapes;
  const auto& resolver = ReviewTapeResolver::instance();
  ReviewResolvedContent content;
  content.questionPreview = resolver.resolveCardPreview(inputs.reviewedCard, tapes);
  std::vector<std::shared_ptr<const DocCardWithDetail>> answers = inputs.answerCards;
  // Without answer cards the reviewed card answers for itself, and the document preview then looks
  // for its anchor there.
  if (answers.empty()) answers.push_back(inputs.reviewedCard);
  for (const auto& card : answers) content.answerCardPreviews.push_back(resolver.resolveCardPreview(card, tapes));
  ReviewCardMap cards;
  for (const auto& list : {std::vector{inputs.reviewedCard}, inputs.answerCards, inputs.contextCards})
    for (const auto& card : list)
      if (card && !cards.contains(card->card.id)) cards.insert(card->card.id, card);
  // Gets the documents as a pointer, since null means here that canvas scenes are not built, while
  // the document preview below falls back to empty sources.
  content.mindMapPreview =
      resolveAnswerMindMapPreview(inputs.mindMaps, inputs.nodes, cards, inputs.reviewedCard->card.id, inputs.documents);
  content.documentPreview = resolveAnswerDocumentPreview(answers, inputs.documents ? *inputs.documents : noDocuments);
  return content;
}

const ReviewContentResolver& ReviewContentResolver::instance() {
  // Made on first use; C++ guarantees that a local static is initialised once even when threads
  // race for it.
  static const ReviewContentResolver resolver;
  return resolver;
}

std::optional<QString> buildReviewCardTitle(const DocCardWithDetail& card) {
  QStringList lines;
  // Blank lines are skipped but the others are joined untrimmed: A, a blank and B give "A / B". A
  // title of blanks alone gives none, not an empty string.
  for (const QString& line : card.card.title)
    if (!line.trimmed().isEmpty()) lines.push_back(line);
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QStringLiteral(" / "));
}

// The order of the tests decides what a content with several parts becomes: a canvas first, then
// text, then a picture. An extract with both text and a picture is therefore shown as text.
std::optional<ReviewResolvedContentBlock> buildReviewResolvedContentBlock(const DocCardContent& content) {
  ReviewResolvedContentBlock block;
  block.contentId = content.id;
  block.studySetId = content.studysetId;
  if (content.type == EPickType::canvas) {
    block.type = ReviewResolvedBlockType::canvas;
    block.canvasSize = resolveCardCanvasContentSize(content);
    return block;
  }
  if (!content.pickText.trimmed().isEmpty()) {
    block.type = ReviewResolvedBlockType::text;
    block.text = content.pickText;
    // Styles are read for typed text alone. If the stored styles cannot be read the list stays
    // empty, and the plain text set above is still there.
    if (content.type == EPickType::textInput)
      block.styledCharacters = CardRichTextHelper::tryDeserialize(content.styledTextJson).value_or(StyledCharacterList{});
    return block;
  }
  if (!content.extractPicture.trimmed().isEmpty()) {
    block.type = ReviewResolvedBlockType::image;
    block.extractPicture = content.extractPicture;
    block.imageAspectRatio = resolveReviewImageAspectRatio(content);
    return block;
  }
  // Nothing to show, so callers leave the content out.
  return std::nullopt;
}

// Gives width divided by height for the rectangles stacked at a common width. Two of 200 by 100
// and 100 by 100 add 0.5 + 1 = 1.5 to the height at width 1, so the ratio is 1 / 1.5, about 0.67.
std::optional<double> resolveReviewImageAspectRatio(const DocCardContent& content) {
  double stackedHeight = 0;
  for (const RectExtractData& data : content.rectExtractData)
    for (const RectExtractPos& pos : data.rect)
      if (pos.width > 0 && pos.height > 0) stackedHeight += pos.height / pos.width;
  // With no usable rectangle the sum is 0, and the result is none instead of a division by zero.
  if (stackedHeight > 0) return 1 / stackedHeight;
  return std::nullopt;
}
