#pragma once

#include "controllers/study_document_outline_tree_item.h"
#include "database/models/study_document.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class DocumentController;
class LazyTileColumn;
class PdfOutlineItemTile;
class QStackedWidget;
class StudyDocumentOutlineController;

// The outline of the shown PDF document as an indented list, filtered by
// the navigator's query: branches fold and unfold, each entry's menu renames, indents,
// outdents or deletes it, a tap opens its page, and an entry can be added
// through its dialog. While the outline of the shown document is being
// read, or another document's is held, the list shows that it is loading.
class StudyDocumentOutlineView : public QWidget {
 public:
  StudyDocumentOutlineView(QWidget* parent, std::shared_ptr<StudyDocumentOutlineController> outlines,
                           std::shared_ptr<DocumentController> documents, std::shared_ptr<CommandManager> commands);

  // The rows without a query: the whole tree depth first, without what
  // lies under a folded entry.
  static std::vector<StudyDocumentOutlineTreeItem> visibleOutlineItems(const StudyDocumentOutlineController& outlines);

  // Loads the document's outline, with the PDF's own outline the first
  // time; none empties the list.
  void showDocument(const std::optional<StudyDocument>& document);
  QCoro::Task<void> addEntryAsync();
  // The navigator's search text, untrimmed, as typed.
  void setQuery(const QString& query);

  const std::vector<StudyDocumentOutlineTreeItem>& shownRows() const { return _rows; }
  PdfOutlineItemTile* tileOf(const QString& entryId) const;
  // The title of the state shown in place of the rows; empty with rows.
  QString stateTitle() const;

 private:
  void _rebuild();
  bool _holdsOtherDocument() const;
  void _showState(const QString& glyph, const QString& title, const QString& message, bool loading);
  QWidget* _buildRow(QWidget* parent, int index);
  void _toggleOutlineExpanded(const QString& entryId);
  QCoro::Task<void> _loadAsync(StudyDocument document);
  QCoro::Task<void> _renameAsync(QString entryId, QString title);
  QCoro::Task<void> _confirmDeleteAsync(QString entryId);

  std::shared_ptr<StudyDocumentOutlineController> _outlines;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::optional<StudyDocument> _document;
  QString _query;
  QStackedWidget* _body;
  LazyTileColumn* _list;
  QWidget* _state = nullptr;
  std::vector<StudyDocumentOutlineTreeItem> _rows;
  // Ids of entries with sub-entries in the whole outline, whatever is shown.
  QSet<QString> _parents;
  std::vector<tk::Subscription> _subscriptions;
};
