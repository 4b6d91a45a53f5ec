/*
 * Runs the questions, checks and writes behind each rename, deletion and map switch, as coroutines
 * that return whether the request was carried through. Dialogs::over supplies the questions as
 * functions bound to a widget, so the flows themselves do not touch one. Renames and deletions ask
 * first, take a missing answer as a silent false, and report a refused input or a failed write
 * through warn. Members needed after a wait are copied into locals before it.
 */
#include "pages/study/study_document_menu_actions.h"

#include "controllers/document_controller.h"
#include "controllers/mind_map_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/single_input_dialog.h"
#include "pages/study/study_detail_message_dialog.h"

#include <QPointer>

StudyDocumentMenuActions::Dialogs StudyDocumentMenuActions::Dialogs::over(QWidget& parent) {
  // A weak pointer, as the functions can outlive the widget; once it is gone they answer none,
  // which the flows take as a cancel.
  QPointer<QWidget> owner(&parent);
  return {
      .askText = [owner](QString title, QString hint, QString initial) -> QCoro::Task<std::optional<QString>> {
        if (!owner) co_return std::nullopt;
        co_return co_await SingleInputDialog::askAsync(new SingleInputDialog(owner, title, hint, initial));
      },
      .confirm = [owner](QString title, QString message, QString confirmText) -> QCoro::Task<std::optional<bool>> {
        if (!owner) co_return std::nullopt;
        co_return co_await StudyDetailMessageDialog::askAsync(
            StudyDetailMessageDialog::compactConfirm(owner, title, message, confirmText));
      },
      .confirmDelete = [owner](QString title, QString message) -> QCoro::Task<std::optional<bool>> {
        if (!owner) co_return std::nullopt;
        co_return co_await StudyDetailMessageDialog::askAsync(new StudyDetailMessageDialog(
            owner, title, message,
            {{QStringLiteral("取消"), QStringLiteral("confirm_cancel"), false, false},
             {QStringLiteral("删除"), QStringLiteral("confirm_ok"), true, true, true}}));
      },
  };
}

// The flows call the dialogs and warn without testing them, so none of these functions may be
// empty.
StudyDocumentMenuActions::StudyDocumentMenuActions(std::shared_ptr<DocumentController> documents,
                                                   std::shared_ptr<MindMapController> mindMaps,
                                                   std::shared_ptr<CommandManager> commands, Dialogs dialogs,
                                                   std::function<void(const QString&)> warn)
    : _documents(std::move(documents)),
      _mindMaps(std::move(mindMaps)),
      _commands(std::move(commands)),
      _dialogs(std::move(dialogs)),
      _warn(std::move(warn)) {}

// Returns true also when the name was left as it was, without a write. An input of " Notes " is
// trimmed to "Notes" before the checks.
QCoro::Task<bool> StudyDocumentMenuActions::renameDocumentAsync(StudyDocument document) {
  const auto documents = _documents;
  const auto warn = _warn;
  const std::optional<QString> answer =
      co_await _dialogs.askText(QStringLiteral("重命名文档"), QStringLiteral("请输入文档名称"), document.aliasName);
  if (!answer) co_return false;
  const QString name = answer->trimmed();
  if (name.isEmpty()) {
    warn(QStringLiteral("文档名称不能为空"));
    co_return false;
  }
  if (name == document.aliasName) co_return true;
  for (const StudyDocument& other : documents->documents()) {
    // The document itself is skipped by its path. The comparison is exact, so "notes" passes
    // beside "Notes"; the list is read after the dialog and so includes changes made while it was
    // open.
    if (other.filePathName != document.filePathName && other.aliasName == name) {
      warn(QStringLiteral("已存在同名文档"));
      co_return false;
    }
  }
  if (!co_await documents->renameDocumentAsync(document.filePathName, name)) {
    warn(QStringLiteral("重命名文档失败"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> StudyDocumentMenuActions::confirmDeleteDocumentAsync(StudyDocument document,
                                                                       std::function<void()> restoreMenu) {
  const auto commands = _commands;
  const auto warn = _warn;
  const auto dialogs = _dialogs;
  const std::optional<bool> first =
      co_await dialogs.confirm(QStringLiteral("删除文档"),
                               QStringLiteral("删除文档将会删除所有跟此文档关联的摘录及显示的元素，确认删除？"),
                               QStringLiteral("删除"));
  // Only an explicit yes goes on: none, from a dialog without an answer, differs from true just as
  // false does.
  if (first != true) co_return false;
  const std::optional<bool> second = co_await dialogs.confirm(
      QStringLiteral("再次确认删除"), QStringLiteral("该操作可能导致数据丢失，请再次确认。建议您先做好数据备份。"),
      QStringLiteral("确认"));
  if (second != true) co_return false;
  // Runs after the second yes and before the write, so no question is left to open over the list
  // when it returns.
  if (restoreMenu) restoreMenu();
  const bool deleted = co_await commands->commandDeleteDocumentAsync(document);
  if (!deleted) warn(QStringLiteral("删除文档失败"));
  co_return deleted;
}

// Follows the document rename, but does not compare the name with those of the other maps.
QCoro::Task<bool> StudyDocumentMenuActions::renameMindMapAsync(MindMap mindMap) {
  const auto mindMaps = _mindMaps;
  const auto warn = _warn;
  const std::optional<QString> answer =
      co_await _dialogs.askText(QStringLiteral("重命名脑图"), QStringLiteral("请输入脑图名称"), mindMap.name);
  if (!answer) co_return false;
  const QString name = answer->trimmed();
  if (name.isEmpty()) {
    warn(QStringLiteral("脑图名称不能为空"));
    co_return false;
  }
  if (name == mindMap.name) co_return true;
  if (!co_await mindMaps->renameMindMapAsync(mindMap.id, name)) {
    warn(QStringLiteral("重命名脑图失败"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> StudyDocumentMenuActions::confirmDeleteMindMapAsync(MindMap mindMap) {
  const auto mindMaps = _mindMaps;
  const auto warn = _warn;
  // Tested before the question, so the user is not asked about a deletion that would leave no map.
  if (mindMaps->mindMapList().size() < 2) {
    warn(QStringLiteral("至少需要保留一个脑图"));
    co_return false;
  }
  const std::optional<bool> confirmed = co_await _dialogs.confirmDelete(
      QStringLiteral("删除脑图？"),
      QStringLiteral("删除“%1”会同时删除该脑图下的节点、背景板和文本，确认删除？").arg(mindMap.name));
  if (confirmed != true) co_return false;
  if (!co_await mindMaps->deleteMindMapAsync(mindMap.id)) {
    warn(QStringLiteral("删除脑图失败"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> StudyDocumentMenuActions::switchMindMapAsync(QString mindMapId) {
  const auto warn = _warn;
  if (co_await _mindMaps->switchMindMapAsync(mindMapId)) co_return true;
  warn(QStringLiteral("切换脑图失败"));
  co_return false;
}
