#pragma once

#include "controllers/study_document_outline_tree_item.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// One row of the outline list: indented by its depth, a fold arrow when
// the entry has sub-entries, the title cut to one line, the page number
// and a menu that renames, indents, outdents or deletes the entry. A tap
// elsewhere on the row opens the entry's page.
class PdfOutlineItemTile : public QWidget {
 public:
  static constexpr int rowHeight = 36;
  static constexpr int foldSide = 24;

  struct Actions {
    std::function<void()> tap;
    std::function<void()> toggleFold;
    std::function<void()> rename;
    std::function<void()> indent;
    std::function<void()> outdent;
    std::function<void()> remove;
  };

  // Deep entries line up from depth 4 on, so that a deep tree keeps room
  // for its titles.
  static int indentOf(int depth);

  PdfOutlineItemTile(QWidget* parent, StudyDocumentOutlineTreeItem row, bool hasChildren, bool unfolded,
                     Actions actions);

  const StudyDocumentOutlineTreeItem& row() const { return _row; }
  // The fold arrow; none for an entry without sub-entries.
  QToolButton* foldControl() const { return _fold; }
  QToolButton* menuButton() const { return _menuButton; }

 protected:
  void changeEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildFoldControl(bool hasChildren, bool unfolded);
  QToolButton* _buildMenuButton();
  // The colours are the panel's, so a theme switch gives them anew.
  void _applyColours();

  StudyDocumentOutlineTreeItem _row;
  Actions _actions;
  QToolButton* _fold = nullptr;
  QToolButton* _menuButton = nullptr;
  QLabel* _title = nullptr;
  QLabel* _page = nullptr;
  bool _unfolded = true;
};
