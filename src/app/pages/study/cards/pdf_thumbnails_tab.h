#pragma once

#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class PdfOutlineContent;
class PdfThumbnailsContent;
class QLabel;
class QLineEdit;
class QStackedWidget;
class StudyDocumentBookmarkView;

// The side panel's page navigator: the bookmarks, the outline and the page
// thumbnails of the document the active viewport shows, one sub-tab each
// under a title, the choice remembered for the whole application. One
// search field filters whichever sub-tab is shown, so its text stays when
// the sub-tab changes.
class PdfThumbnailsTab : public QWidget {
 public:
  static constexpr int thumbnailsIndex = 0;
  static constexpr int outlineIndex = 1;
  static constexpr int bookmarksIndex = 2;

  explicit PdfThumbnailsTab(QWidget* parent);

  int selectedIndex() const { return _selected; }
  QString currentTabTitle() const;
  // A tap on a segment: the same one again changes and stores nothing.
  void selectTab(int index);
  PdfOutlineContent* outlineView() const { return _outline; }
  StudyDocumentBookmarkView* bookmarkView() const { return _bookmarks; }
  PdfThumbnailsContent* thumbnailsView() const { return _thumbnails; }
  QLineEdit* searchField() const { return _search; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _show(int index);
  QCoro::Task<void> _restoreSelectedTabAsync();
  void _followActiveDocument();
  void _applyQuery(const QString& query);

  int _selected = bookmarksIndex;
  QLabel* _title;
  QWidget* _segments;
  QLineEdit* _search;
  QStackedWidget* _contents;
  PdfOutlineContent* _outline = nullptr;
  StudyDocumentBookmarkView* _bookmarks = nullptr;
  PdfThumbnailsContent* _thumbnails = nullptr;
  std::optional<QString> _shownFilePathName;
  std::optional<QString> _shownThumbnailKey;
  tk::Subscription _documentsChanged;
};
