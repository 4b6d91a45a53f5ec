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
class QTreeWidget;
class QTreeWidgetItem;
class StudyDocumentOutlineController;

// The outline of the shown PDF document as a tree with a filter: adding an
// entry through its dialog, renaming, indenting, outdenting, deleting, and
// opening an entry's page.
class StudyDocumentOutlineView : public QWidget {
 public:
  StudyDocumentOutlineView(QWidget* parent, std::shared_ptr<StudyDocumentOutlineController> outlines,
                           std::shared_ptr<DocumentController> documents, std::shared_ptr<CommandManager> commands);

  // Loads the document's outline, with the PDF's own outline the first
  // time; none empties the tree.
  void showDocument(const std::optional<StudyDocument>& document);
  QCoro::Task<void> addEntryAsync();

 private:
  void _rebuild();
  std::optional<QString> _selectedId() const;
  QCoro::Task<void> _loadAsync(StudyDocument document);
  QCoro::Task<void> _renameAsync(QString entryId, QString title);
  QCoro::Task<void> _deleteAsync(QString entryId);

  std::shared_ptr<StudyDocumentOutlineController> _outlines;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::optional<StudyDocument> _document;
  QLineEdit* _filter;
  QTreeWidget* _tree;
  QLabel* _empty;
  bool _rebuilding = false;
  std::vector<tk::Subscription> _subscriptions;
};
