#pragma once

#include "database/models/study_document.h"
#include "database/models/study_document_bookmark.h"
#include "folira/pdfium/page_info.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CommandManager;
class LazyTileColumn;
class PdfBookmarkItemTile;
class PdfDocument;
class QStackedWidget;
class StudyDocumentBookmarkController;

// The bookmarks of one loaded PDF as rows in page order, built only as
// they scroll into view, filtered by the query. While the controller
// reads them, or still holds another document's, the list says that it
// loads; a PDF without pages, no match and no bookmark each have their
// state. A row opens its page, edits its description or, once confirmed,
// deletes it through an undoable command.
class PdfBookmarkList : public QWidget {
 public:
  using Entries = std::vector<std::shared_ptr<PageInfo>>;

  PdfBookmarkList(QWidget* parent, std::shared_ptr<PdfDocument> pdf, Entries entries, StudyDocument document,
                  std::shared_ptr<StudyDocumentBookmarkController> bookmarks, std::shared_ptr<CommandManager> commands,
                  std::function<void(int pageNumber)> goToPage);

  void setQuery(const QString& query);
  const std::vector<StudyDocumentBookmark>& shownBookmarks() const { return _shown; }
  PdfBookmarkItemTile* tileOf(const QString& bookmarkId) const;
  // The title of the state shown in place of the rows; empty with rows.
  QString stateTitle() const;

 private:
  void _rebuild();
  bool _holdsOtherDocument() const;
  void _showState(const QString& glyph, const QString& title, const QString& message, bool loading);
  QWidget* _buildRow(QWidget* parent, int index);
  QCoro::Task<void> _editAsync(StudyDocumentBookmark bookmark);
  QCoro::Task<void> _confirmDeleteAsync(StudyDocumentBookmark bookmark);

  std::shared_ptr<PdfDocument> _pdf;
  Entries _entries;
  StudyDocument _document;
  std::shared_ptr<StudyDocumentBookmarkController> _bookmarks;
  std::shared_ptr<CommandManager> _commands;
  std::function<void(int)> _goToPage;
  QString _query;
  std::vector<StudyDocumentBookmark> _shown;
  QStackedWidget* _body;
  LazyTileColumn* _list;
  QWidget* _state = nullptr;
  std::vector<tk::Subscription> _subscriptions;
};
