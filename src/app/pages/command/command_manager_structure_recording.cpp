// The recording operations of CommandManager for the structure around the
// content: documents, layers, outline entries, bookmarks, pages and links.
#include "controllers/document_layer_controller.h"
#include "pages/command/command_add_document.h"
#include "pages/command/command_add_hyper_link.h"
#include "pages/command/command_add_study_document_bookmark.h"
#include "pages/command/command_add_study_document_outline.h"
#include "pages/command/command_delete_document.h"
#include "pages/command/command_delete_document_layer.h"
#include "pages/command/command_delete_draw_path.h"
#include "pages/command/command_delete_hyper_link.h"
#include "pages/command/command_delete_page.h"
#include "pages/command/command_delete_picture_or_text.h"
#include "pages/command/command_delete_study_document_bookmark.h"
#include "pages/command/command_delete_study_document_outline.h"
#include "pages/command/command_delete_tape.h"
#include "pages/command/command_insert_page.h"
#include "pages/command/command_group_of.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_merge_document_layer_down.h"
#include "base/registered_controller.h"
#include "pages/command/tape_keys.h"

namespace {

// Deletions of what the layer holds now, in the store's order.
CommandGroup layerContentDeletions(const QString& filePathName, const QString& layerId) {
  // Stays empty both when no layer controller is registered and when the layer holds nothing, so a
  // caller cannot tell the two cases apart.
  CommandGroup group;
  const auto layers = registeredController<DocumentLayerController>();
  if (!layers) return group;
  // A single read serves the strokes, objects and tapes below, so the whole group describes one
  // state of the layer.
  const DocumentLayerObjects content = layers->getLayerObjects(filePathName, layerId);
  // The strokes share one command while each object gets its own: 3 strokes, 2 objects and 4 tapes
  // make 1 + 2 + 1 = 4 commands. The check keeps a layer without strokes from adding a command
  // with no ids.
  if (!content.strokes.empty()) {
    QStringList ids;
    for (const auto& stroke : content.strokes) ids << stroke.id;
    group.push_back(std::make_shared<CommandDeleteDrawPath>(filePathName, ids));
  }
  for (const auto& object : content.objects) {
    group.push_back(std::make_shared<CommandDeletePictureOrText>(filePathName, object.id));
  }
  // The tapes share one command as well, which takes the keys from tapeKeysOf instead of the
  // tapes.
  if (!content.tapes.empty()) group.push_back(std::make_shared<CommandDeleteTape>(tapeKeysOf(content.tapes)));
  return group;
}

}  // namespace

// This is a plain function, not a coroutine, so its parameter is gone once the task is returned.
// The document is therefore moved into the lambda that builds the command group. The methods below
// that call _recordAsync directly do the same.
QCoro::Task<bool> CommandManager::commandAddDocumentAsync(StudyDocument document) {
  return _recordAsync([document = std::move(document)] { return groupOf<CommandAddDocument>(document); });
}

// The lambda is not mutable, so its document is const: building the group leaves it intact.
QCoro::Task<bool> CommandManager::commandDeleteDocumentAsync(StudyDocument document) {
  return _recordAsync([document = std::move(document)] { return groupOf<CommandDeleteDocument>(document); });
}

QCoro::Task<bool> CommandManager::commandAddStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark) {
  return _recordAsync([bookmark = std::move(bookmark)] { return groupOf<CommandAddStudyDocumentBookmark>(bookmark); });
}

QCoro::Task<bool> CommandManager::commandDeleteStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark) {
  return _recordAsync(
      [bookmark = std::move(bookmark)] { return groupOf<CommandDeleteStudyDocumentBookmark>(bookmark); });
}

QCoro::Task<bool> CommandManager::commandAddStudyDocumentOutlineAsync(StudyDocumentOutline outline) {
  return _recordAsync([outline = std::move(outline)] { return groupOf<CommandAddStudyDocumentOutline>(outline); });
}

QCoro::Task<bool> CommandManager::commandDeleteStudyDocumentOutlineAsync(StudyDocumentOutline outline) {
  return _recordAsync([outline = std::move(outline)] { return groupOf<CommandDeleteStudyDocumentOutline>(outline); });
}

// The command gets just the path and the layer id. It does not implement IUndoable, so no earlier
// content is kept for a way back.
QCoro::Task<bool> CommandManager::commandMergeLayerDownAsync(QString filePathName, QString layerId) {
  return _recordAsync([filePathName = std::move(filePathName), layerId = std::move(layerId)] {
    return groupOf<CommandMergeDocumentLayerDown>(filePathName, layerId);
  });
}

// Puts the deletions of the content and of the layer itself into one group, so they are recorded
// together.
QCoro::Task<bool> CommandManager::commandDeleteLayerAsync(QString filePathName, DocumentLayer layer) {
  return _recordAsync([filePathName = std::move(filePathName), layer = std::move(layer)] {
    // Read inside the lambda, so the group shows the layer as it is when the group is built. The
    // layer's own deletion is added last, after the commands that name its content; an empty layer
    // gives a group of that one command.
    CommandGroup group = layerContentDeletions(filePathName, layer.id);
    group.push_back(std::make_shared<CommandDeleteDocumentLayer>(filePathName, layer));
    return group;
  });
}

// Uses the same deletions as commandDeleteLayerAsync but leaves out the layer's own, so the layer
// stays. An empty layer gives an empty group.
QCoro::Task<bool> CommandManager::commandClearLayerAsync(QString filePathName, QString layerId) {
  return _recordAsync([filePathName = std::move(filePathName), layerId = std::move(layerId)] {
    return layerContentDeletions(filePathName, layerId);
  });
}

// The caller must pass a page order and a page number that belong together, as both go into the
// command as they are.
QCoro::Task<bool> CommandManager::commandDeletePageAsync(StudyDocument document, QStringList pageOrder,
                                                         qint64 pageNumber) {
  return _recordAsync([document = std::move(document), pageOrder = std::move(pageOrder), pageNumber] {
    return groupOf<CommandDeletePage>(document, pageOrder, pageNumber);
  });
}

QCoro::Task<bool> CommandManager::commandInsertPageAsync(StudyDocument document, QStringList pageOrder, ExPage page,
                                                         std::optional<QString> templatePageKey) {
  // A single page is handled as a batch of one, so both insert methods share
  // _recordPageInsertAsync. This is the one that can pass a template page key.
  std::vector<ExPage> pages{std::move(page)};
  return _recordPageInsertAsync(std::move(document), std::move(pageOrder), std::move(pages),
                                std::move(templatePageKey));
}

QCoro::Task<bool> CommandManager::commandInsertPagesAsync(StudyDocument document, QStringList pageOrder,
                                                          std::vector<ExPage> pages) {
  return _recordPageInsertAsync(std::move(document), std::move(pageOrder), std::move(pages), std::nullopt);
}

// Turns the pages into a single CommandInsertPage, so a batch is one command and not one per page.
QCoro::Task<bool> CommandManager::_recordPageInsertAsync(StudyDocument document, QStringList pageOrder,
                                                         std::vector<ExPage> pages,
                                                         std::optional<QString> templatePageKey) {
  return _recordAsync([document = std::move(document), pageOrder = std::move(pageOrder), pages = std::move(pages),
                       templatePageKey = std::move(templatePageKey)]() -> CommandGroup {
    // front() and begin() + 1 below need at least one page. The lambda spells out its return type
    // because a bare {} gives the compiler nothing to deduce it from.
    if (pages.empty()) return {};
    const ExPage& first = pages.front();
    // The first page also supplies the page number, and the others follow as a list. Pages
    // numbered 4, 5 and 6 give first page 4, number 4 and a list of 5 and 6; a single page gives
    // an empty list.
    return groupOf<CommandInsertPage>(document, pageOrder, first, first.pageNumber,
                                      std::vector<ExPage>(pages.begin() + 1, pages.end()), templatePageKey);
  });
}

QCoro::Task<bool> CommandManager::commandAddHyperLinkAsync(std::vector<DocCardContent> contents, HyperLink link,
                                                           DocCard card) {
  return _recordAsync([contents = std::move(contents), link = std::move(link), card = std::move(card)] {
    return groupOf<CommandAddHyperLink>(contents, link, card);
  });
}

QCoro::Task<bool> CommandManager::commandDeleteHyperLinkAsync(HyperLink link) {
  return _recordAsync([link = std::move(link)] { return groupOf<CommandDeleteHyperLink>(link); });
}
