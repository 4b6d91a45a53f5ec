#pragma once

#include "database/models/study_document_bookmark.h"
#include "folira/pdfium/page_info.h"

#include <QWidget>

#include <functional>
#include <memory>

class PdfDocument;
class QToolButton;

// One row of the bookmark list, a card: a small picture of the bookmarked
// page over its number, the description in up to four lines, and a menu
// that edits or deletes the bookmark. A tap elsewhere on the row opens the
// bookmarked page.
class PdfBookmarkItemTile : public QWidget {
 public:
  static constexpr int rowHeight = 118;
  static constexpr int maxDescriptionLines = 4;
  static constexpr double dpiLimit = 90;

  struct Actions {
    std::function<void()> tap;
    std::function<void()> edit;
    std::function<void()> remove;
  };

  PdfBookmarkItemTile(QWidget* parent, StudyDocumentBookmark bookmark, const std::shared_ptr<PdfDocument>& document,
                      std::shared_ptr<PageInfo> entry, Actions actions);

  const StudyDocumentBookmark& bookmark() const { return _bookmark; }
  // The trimmed description, or the note that there is none.
  QString descriptionText() const;
  bool hasDescription() const { return !_bookmark.description.trimmed().isEmpty(); }
  QToolButton* menuButton() const { return _menuButton; }

 protected:
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* _buildMenuButton();
  QRect _descriptionBox() const;

  StudyDocumentBookmark _bookmark;
  Actions _actions;
  QToolButton* _menuButton = nullptr;
};
