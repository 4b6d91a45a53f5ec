#pragma once

#include "database/models/study_document.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class DocumentController;
class QLabel;
class QLineEdit;
class QListWidget;
class StudyDocumentBookmarkController;

// The page bookmarks of the shown PDF document with a filter: adding one
// for the current page, editing its description, deleting, opening its
// page.
class StudyDocumentBookmarkView : public QWidget {
 public:
  StudyDocumentBookmarkView(QWidget* parent, std::shared_ptr<StudyDocumentBookmarkController> bookmarks,
                            std::shared_ptr<DocumentController> documents, std::shared_ptr<CommandManager> commands);

  void showDocument(const std::optional<StudyDocument>& document);
  QCoro::Task<void> addBookmarkAsync();

 private:
  void _rebuild();
  std::optional<QString> _selectedId() const;
  QCoro::Task<void> _editAsync(QString bookmarkId);
  QCoro::Task<void> _deleteAsync(QString bookmarkId);

  std::shared_ptr<StudyDocumentBookmarkController> _bookmarks;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::optional<StudyDocument> _document;
  QLineEdit* _filter;
  QListWidget* _list;
  QLabel* _empty;
  std::vector<tk::Subscription> _subscriptions;
};
