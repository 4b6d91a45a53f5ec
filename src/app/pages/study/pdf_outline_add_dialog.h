#pragma once

#include "database/models/study_document_outline.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

// What the user described for a new outline entry.
struct PdfOutlineAddResult {
  QString title;
  int pageNumber = 1;
  std::optional<QString> parentId;
};

// Asks for a new outline entry's title, page (1..max, checked on "添加"
// only) and parent among the document's entries. Writes nothing.
class PdfOutlineAddDialog : public QDialog {
 public:
  // One entry offered as a parent, indented by its level.
  struct ParentChoice {
    int level = 0;
    StudyDocumentOutline outline;
  };

  PdfOutlineAddDialog(QWidget* parent, const QString& initialTitle, int initialPageNumber, int pageCount,
                      const std::vector<StudyDocumentOutline>& outlines);

  // None when cancelled or dismissed; the dialog deletes itself.
  static QCoro::Task<std::optional<PdfOutlineAddResult>> askAsync(PdfOutlineAddDialog* dialog);

  // Entries by parent, each level in sortIndex then creation order, depth
  // first; entries under a parent that is not in the list are left out.
  static std::vector<ParentChoice> _flattenOutlines(const std::vector<StudyDocumentOutline>& outlines);

  void _submit();
  std::optional<PdfOutlineAddResult> result() const { return _result; }

 private:
  int _maxPage;
  QLineEdit* _titleField;
  QLineEdit* _pageField;
  QComboBox* _parentMenu;
  QLabel* _titleError;
  QLabel* _pageError;
  std::optional<PdfOutlineAddResult> _result;
};
