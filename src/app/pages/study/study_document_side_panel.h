#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <memory>
#include <optional>

class QTabWidget;
class StudyDocumentBookmarkView;
class StudyDocumentOutlineView;
class TextSearchView;

// The workspace's side panel of the active document: its outline, its
// bookmarks and the text search, one tab each. Every tab stays alive while
// another is shown, so the query and the scroll positions survive.
class StudyDocumentSidePanel : public QWidget {
 public:
  enum class Tab { outline, bookmarks, search };

  // Finds its controllers in the container; absent ones leave their tab
  // out.
  explicit StudyDocumentSidePanel(QWidget* parent);

  void showTab(Tab tab);
  // The search tab with the focus in its field.
  void showSearch();

  StudyDocumentOutlineView* outlineView() const { return _outline; }
  StudyDocumentBookmarkView* bookmarkView() const { return _bookmarks; }
  TextSearchView* searchView() const { return _search; }

 private:
  void _followActiveDocument();

  QTabWidget* _tabs;
  StudyDocumentOutlineView* _outline = nullptr;
  StudyDocumentBookmarkView* _bookmarks = nullptr;
  TextSearchView* _search = nullptr;
  std::optional<QString> _shownFilePathName;
  tk::Subscription _documentsChanged;
};
