// The shared mechanics of the extraction bars: one bar at a time, the
// quick colours, the entries, notices, and the outline and bookmark flows.
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "controllers/tape_controller.h"
#include "controllers/web_view_search_controller.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/study/card_mind_node_adder.h"
#include "pages/study/pdf_bookmark_description_dialog.h"
#include "pages/study/pdf_outline_add_dialog.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "pages/study/state_machine/shared_viewer_of.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_notice.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Builds, shows and dismisses the command bars, and runs the dialogs that add an outline entry or
// a bookmark. The entry builders turn labels and the front quick colours into commands; _showBar
// drops the current bar, sizes an overlay for the commands and keeps it in _bar until hideToolbar
// clears it. The colour order lives in _toolbarQuickColors, filled on first use and changed by
// _moveToolbarColorToFront, so a reorder shows in the next bar built. The two coroutines ask the
// user first, then look up the active PDF, store through _commands and report the outcome.
const QString colorName = QStringLiteral("颜色");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Gives nothing when there is no controller, no active document or a document of another type, so
// callers need one check for all three.
std::optional<StudyDocument> activePdfDocument(const DocumentController* documents) {
  const auto active = documents ? documents->activatedDocument() : std::nullopt;
  if (!active || active->type != DocumentType::pdf) return std::nullopt;
  return active;
}

int viewerPageNumber(const PdfViewerController& viewer) {
  // Pages count from 1: a viewer that is not ready, has no page yet or reports 0 gives 1.
  return viewer.isReady() ? std::max(viewer.pageNumber().value_or(1), 1) : 1;
}

}  // namespace

// Members initialise in the order the header declares them. _mindNodeAdder must stay declared
// after _mindMaps, _commands and _visuals, because it copies those pointers here. The cast leaves
// _mindMaps null when another implementation of MindMapController is registered, so its users have
// to check it.
ToolAutoExtractToolbar::ToolAutoExtractToolbar(ToolAutoExtract* tool)
    : _tool(tool),
      _commands(registeredController<CommandManager>()),
      _tapes(registeredController<TapeController>()),
      _styles(registeredController<AutoExtractStyleController>()),
      _cards(registeredController<PdfCardController>()),
      _mindMaps(std::dynamic_pointer_cast<MindMapControllerImpl>(registeredController<MindMapController>())),
      _documents(registeredController<DocumentController>()),
      _layers(registeredController<DocumentLayerController>()),
      _links(registeredController<HyperLinkController>()),
      _visuals(registeredController<StudyDetailVisualController>()),
      _outlines(registeredController<StudyDocumentOutlineController>()),
      _continuous(registeredController<ContinuousExtractController>()),
      _cardTabs(registeredController<CardViewTabController>()),
      _webSearches(registeredController<WebViewSearchController>()),
      _pasteHelper(std::make_unique<PdfPasteHelper>()),
      _mindNodeAdder(std::make_shared<CardMindNodeAdder>(_mindMaps, _commands, _visuals)) {}

// Virtual dispatch is already limited to this class here, so an override of hideToolbar in a
// subclass is not run.
ToolAutoExtractToolbar::~ToolAutoExtractToolbar() { hideToolbar(); }

// _bar is a QPointer, so this also turns false when the overlay is destroyed without hideToolbar.
bool ToolAutoExtractToolbar::isShowing() const { return bool(_bar); }

void ToolAutoExtractToolbar::hideToolbar() {
  if (!_bar) return;
  _bar->dismiss();
  // Cleared at once, so isShowing is false from here on even if the dismissed overlay object lives
  // a little longer.
  _bar.clear();
}

// The reference stays valid for later calls, but its contents change with each reorder. The list
// must hold at least quickColorCount colours, since the entry builders index it without a check.
const std::vector<QRgb>& ToolAutoExtractToolbar::toolbarQuickColors() {
  if (!_toolbarQuickColors) _toolbarQuickColors.emplace(kExtractPaletteColors.begin(), kExtractPaletteColors.end());
  return *_toolbarQuickColors;
}

void ToolAutoExtractToolbar::_moveToolbarColorToFront(QRgb color) {
  // Called for its side effect: it fills the optional that the next lines dereference.
  toolbarQuickColors();
  // Erasing before inserting keeps a colour from appearing twice: A B C D E with C moved becomes C
  // A B D E. A colour not in the list makes it one longer, and the bars then show it plus the
  // first three old ones.
  std::erase(*_toolbarQuickColors, color);
  _toolbarQuickColors->insert(_toolbarQuickColors->begin(), color);
}

// ---- entries ----

namespace {

std::vector<ToolbarCommand> named(std::initializer_list<const char*> names) {
  std::vector<ToolbarCommand> commands;
  // The labels are UTF-8 literals. An empty colour marks a plain action, as opposed to the
  // quick-colour entries.
  for (const char* name : names) commands.push_back({QString::fromUtf8(name), std::nullopt});
  return commands;
}

}  // namespace

std::vector<ToolbarCommand> ToolAutoExtractToolbar::textBarCommands() {
  auto commands = named({"复制", "超链接", "胶带", "翻译", "大纲", "书签"});
  // The colour entries all share one label, so only the colour value tells them apart.
  for (int i = 0; i < quickColorCount; ++i) commands.push_back({colorName, toolbarQuickColors()[std::size_t(i)]});
  return commands;
}

std::vector<ToolbarCommand> ToolAutoExtractToolbar::rectBarCommands() {
  auto commands = named({"复制", "胶带", "大纲", "书签"});
  for (int i = 0; i < quickColorCount; ++i) commands.push_back({colorName, toolbarQuickColors()[std::size_t(i)]});
  return commands;
}

std::vector<ToolbarCommand> ToolAutoExtractToolbar::selectedCardBarCommands(bool mayAddToMindMap) {
  // While continuous extraction runs, deleting is the sole entry, whatever mayAddToMindMap says.
  if (_continuous && _continuous->isActive()) return named({"删除"});
  auto commands = named({"连续摘录", "样式"});
  for (int i = 0; i < quickColorCount; ++i) commands.push_back({colorName, toolbarQuickColors()[std::size_t(i)]});
  commands.push_back({QStringLiteral("复制"), std::nullopt});
  if (mayAddToMindMap) commands.push_back({QStringLiteral("脑图"), std::nullopt});
  commands.push_back({QStringLiteral("删除"), std::nullopt});
  return commands;
}

// The name must equal the label used in selectedCardBarCommands, because _showBar keys the icons
// by it.
const std::set<QString>& ToolAutoExtractToolbar::selectedCardIconNames() {
  static const std::set<QString> names{QStringLiteral("样式")};
  return names;
}

// ---- showing ----

void ToolAutoExtractToolbar::_showBar(QWidget& context, std::vector<ToolbarCommand> commands,
                                      const std::set<QString>& iconNames, double height,
                                      const std::function<ToolBarHelper::Placement(const QRectF&, QSizeF)>& place,
                                      TapAction onTap, std::function<void()> onBarrierTap) {
  hideToolbar();
  // The size is estimated before the overlay exists, because place needs it to choose the
  // position, and before commands is moved away below.
  const QSizeF size(CommandToolbarOverlay::estimateCommandToolbarWidth(commands, iconNames, height), height);
  CommandToolbarOverlay::Icons icons;
  // Each listed name gets the same palette icon; a name added for another command would show it
  // too.
  for (const QString& name : iconNames) icons.emplace(name, studyDetailIcon(StudyDetailIcon::palette, Qt::white, 18));
  _bar = new CommandToolbarOverlay(context, std::move(commands), icons, size, place(ToolBarHelper::screenOf(context), size), std::move(onTap),
                                   std::move(onBarrierTap));
  // Ends the span that markExtractionReleased started, once the overlay has been constructed.
  _releaseToBar.finish(QStringLiteral("extraction.release_to_bar"));
}

void ToolAutoExtractToolbar::_notice(QWidget* context, const QString& message, int durationMs) const {
  // The context may have died during a wait; the message is then dropped silently.
  if (context && context->window()) StudyDetailNotice::show(*context->window(), message, durationMs);
}

std::shared_ptr<PdfViewerController> ToolAutoExtractToolbar::_shared(const QString& filePathName,
                                                                    const PdfViewerController& viewer) const {
  // Turns the plain reference into shared ownership, which the coroutines need to keep the viewer
  // across their waits.
  return sharedViewerOf(_documents.get(), filePathName, viewer);
}

void ToolAutoExtractToolbar::_clearTextSelection(const PdfViewerController& controller) const {
  for (const auto& [pageNumber, box] : controller.selectableRenderBoxes()) {
    // Boxes without either selection end are skipped, so only pages that had a selection recompute
    // their geometry.
    if (!box || (!box->start && !box->end)) continue;
    box->start.reset();
    box->end.reset();
    box->_updateGeometry();
  }
}

// ---- selections ----

void ToolAutoExtractToolbar::mergeLineRect(std::vector<PageRect>& rects, const PageRect& next) {
  if (!rects.empty()) {
    PageRect& last = rects.back();
    // Only the last entry is compared, so pieces must arrive in reading order. With the last at x
    // 0 to 50, y 10 to 22, a piece at x 52 to 90, y 10.5 to 22.4 differs by 0.5 and 0.4 and widens
    // it to x 0 to 90, y 10 to 22.4. A difference of exactly 1 starts a new entry.
    if (last.pageNumber == next.pageNumber && std::abs(last.rect.top() - next.rect.top()) < 1 &&
        std::abs(last.rect.bottom() - next.rect.bottom()) < 1) {
      last.rect = QRectF(QPointF(std::min(last.rect.left(), next.rect.left()), std::min(last.rect.top(), next.rect.top())),
                         QPointF(std::max(last.rect.right(), next.rect.right()),
                                 std::max(last.rect.bottom(), next.rect.bottom())));
      return;
    }
  }
  rects.push_back(next);
}

QString ToolAutoExtractToolbar::_buildOutlineTitleFromSelection(const PdfViewerController& controller) {
  QStringList parts;
  for (const auto& [pageNumber, box] : controller.selectableRenderBoxes()) {
    if (!box) continue;
    // Trimming each page's text first lets blank pages drop out and leaves single spaces at the
    // joins: " Chapter 1 " and "Intro " give "Chapter 1 Intro".
    const QString text = box->selectionInfo().text.value_or(QString()).trimmed();
    if (!text.isEmpty()) parts << text;
  }
  const QString title = parts.join(QLatin1Char(' ')).trimmed();
  // A hard cut at 40 UTF-16 units, without an ellipsis. With no selection the title is empty.
  return title.size() > outlineTitleLength ? title.left(outlineTitleLength) : title;
}

// ---- outline and bookmarks ----

QCoro::Task<void> ToolAutoExtractToolbar::_addOutlineAsync(QPointer<QWidget> context, QString title,
                                                          std::shared_ptr<PdfViewerController> viewer) {
  // Keeps the toolbar alive while the dialog is open and the command runs. It throws if no
  // shared_ptr owns the object.
  auto self = shared_from_this();
  if (!context || !_commands) co_return;
  const int pageCount = viewer->isReady() ? std::max(viewer->pageCount(), 1) : 1;
  const auto entries = _outlines ? _outlines->outlines() : std::vector<StudyDocumentOutline>{};
  auto* dialog = new PdfOutlineAddDialog(context->window(), title, viewerPageNumber(*viewer), pageCount, entries);
  const std::optional<PdfOutlineAddResult> result = co_await PdfOutlineAddDialog::askAsync(dialog);
  // Cancelling the dialog ends the flow without a notice.
  if (!result) co_return;
  // Looked up after the dialog, so the entry goes to the document active at confirmation.
  const auto active = activePdfDocument(_documents.get());
  const QString failed = QStringLiteral("添加大纲失败");
  if (!active) {
    _notice(context, failed, warningMs);
    co_return;
  }
  // Read once, so the creation and update times are equal.
  const QDateTime now = QDateTime::currentDateTime();
  const QString trimmed = result->title.trimmed();
  // The input is normalised on the way in: a title of blanks becomes the default one, and a page
  // below 1 becomes 1.
  const bool stored = co_await _commands->commandAddStudyDocumentOutlineAsync(
      {.id = newUuid(),
       .studySetId = active->studysetId,
       .filePathName = active->filePathName,
       .parentId = result->parentId,
       .sortIndex = 0,
       .title = trimmed.isEmpty() ? QStringLiteral("新大纲") : trimmed,
       .pageNumber = std::max(result->pageNumber, 1),
       .sourceType = StudyDocumentOutlineSourceType::userCreated,
       .creationTime = now,
       .lastUpdateTime = now});
  _notice(context, stored ? QStringLiteral("已添加大纲") : failed, stored ? successMs : warningMs);
}

QCoro::Task<void> ToolAutoExtractToolbar::_addBookmarkAsync(QPointer<QWidget> context,
                                                           std::shared_ptr<PdfViewerController> viewer) {
  auto self = shared_from_this();
  if (!context || !_commands) co_return;
  // Taken before the dialog opens and used both there and in the stored bookmark, so scrolling
  // meanwhile does not shift it.
  const int page = viewerPageNumber(*viewer);
  auto* dialog = new PdfBookmarkDescriptionDialog(context->window(), QStringLiteral("添加书签"),
                                                  QStringLiteral("添加"), {}, page);
  const auto result = co_await PdfBookmarkDescriptionDialog::askAsync(dialog);
  if (!result) co_return;
  const auto active = activePdfDocument(_documents.get());
  const QString failed = QStringLiteral("添加书签失败");
  if (!active) {
    _notice(context, failed, warningMs);
    co_return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  // Unlike an outline title, an empty description is stored as it is, without a default.
  const bool stored = co_await _commands->commandAddStudyDocumentBookmarkAsync({.id = newUuid(),
                                                                               .studySetId = active->studysetId,
                                                                               .filePathName = active->filePathName,
                                                                               .pageNumber = page,
                                                                               .description = result->description.trimmed(),
                                                                               .creationTime = now,
                                                                               .lastUpdateTime = now});
  _notice(context, stored ? QStringLiteral("已添加书签") : failed, stored ? successMs : warningMs);
}
