#pragma once

#include "database/models/mind_map.h"
#include "database/models/study_document.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CommandManager;
class DocumentController;
class MindMapController;
class QWidget;

// What the document list asks of the user and of the controllers when a
// document or a mind map is renamed, deleted or switched to. Each flow
// tells the user why it wrote nothing.
class StudyDocumentMenuActions {
 public:
  struct Dialogs {
    // The single-input dialog: (title, hint, initial text) -> trimmed text or none.
    std::function<QCoro::Task<std::optional<QString>>(QString, QString, QString)> askText;
    // The compact confirm dialog: (title, message, confirm text).
    std::function<QCoro::Task<std::optional<bool>>(QString, QString, QString)> confirm;
    // The alert with "取消" and "删除": (title, message).
    std::function<QCoro::Task<std::optional<bool>>(QString, QString)> confirmDelete;

    static Dialogs over(QWidget& parent);
  };

  StudyDocumentMenuActions(std::shared_ptr<DocumentController> documents, std::shared_ptr<MindMapController> mindMaps,
                           std::shared_ptr<CommandManager> commands, Dialogs dialogs,
                           std::function<void(const QString&)> warn);

  QCoro::Task<bool> renameDocumentAsync(StudyDocument document);
  // Two confirmations, then the undoable deletion; restoreMenu runs between
  // them, so the list is back before the deletion changes it.
  QCoro::Task<bool> confirmDeleteDocumentAsync(StudyDocument document, std::function<void()> restoreMenu);
  QCoro::Task<bool> renameMindMapAsync(MindMap mindMap);
  QCoro::Task<bool> confirmDeleteMindMapAsync(MindMap mindMap);
  QCoro::Task<bool> switchMindMapAsync(QString mindMapId);

 private:
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<MindMapController> _mindMaps;
  std::shared_ptr<CommandManager> _commands;
  Dialogs _dialogs;
  std::function<void(const QString&)> _warn;
};
