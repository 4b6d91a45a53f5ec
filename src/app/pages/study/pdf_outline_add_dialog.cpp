/*
 * Asks for the title, page and parent of a new outline entry. The constructor builds the form and
 * fills the parent menu through _flattenOutlines, which turns the flat list with its parent ids
 * into indented tree order. The add button runs _submit, which keeps the dialog open and marks the
 * fields until title and page are both valid, then stores _result and accepts. askAsync passes
 * that result to the awaiting caller.
 */
#include "pages/study/pdf_outline_add_dialog.h"

#include "utils/dialog_answer.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Item data of the menu's top-level choice, which _submit turns into an absent parent id. It must
// differ from every real outline id.
const QString kNoParent = QStringLiteral("__no_parent__");
const QString kErrorStyle = QStringLiteral("color: #E5484D; font-size: 12px;");

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #6B7280;"));
  return label;
}

// Starts hidden, so the form shows no error before the first _submit.
QLabel* errorLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setStyleSheet(kErrorStyle);
  label->hide();
  return label;
}

// An empty error clears the earlier one: it hides the label and removes the red border, so a
// corrected field returns to normal on the next attempt.
void showError(QLabel* label, QLineEdit* field, const QString& error) {
  label->setText(error);
  label->setVisible(!error.isEmpty());
  field->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("border: 1px solid #E5484D;"));
}

}  // namespace

PdfOutlineAddDialog::PdfOutlineAddDialog(QWidget* parent, const QString& initialTitle, int initialPageNumber,
                                         int pageCount, const std::vector<StudyDocumentOutline>& outlines)
    : QDialog(parent), _maxPage(pageCount > 0 ? pageCount : 1) {
  setObjectName(QStringLiteral("pdf_outline_add_dialog"));
  setWindowTitle(QStringLiteral("添加大纲"));
  setFixedWidth(420 + 48);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* heading = new QLabel(QStringLiteral("添加大纲"), this);
  heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  layout->addWidget(heading);

  layout->addWidget(caption(QStringLiteral("大纲信息"), this));
  _titleField = new QLineEdit(initialTitle, this);
  _titleField->setObjectName(QStringLiteral("outline_title_field"));
  _titleField->setPlaceholderText(QStringLiteral("请输入大纲名称"));
  _titleError = errorLabel(QStringLiteral("outline_title_error"), this);
  // std::clamp needs an upper bound of at least 1, which holds because a page count of zero or
  // less is taken as 1. With 12 pages a start page of 30 becomes 12; with 0 pages it becomes 1.
  _pageField = new QLineEdit(QString::number(std::clamp(initialPageNumber, 1, _maxPage)), this);
  _pageField->setObjectName(QStringLiteral("outline_page_field"));
  _pageField->setPlaceholderText(QStringLiteral("请输入页码"));
  // This is a hint for on-screen keyboards and blocks no typed letters, so _submit still has to
  // parse the text.
  _pageField->setInputMethodHints(Qt::ImhDigitsOnly);
  _pageError = errorLabel(QStringLiteral("outline_page_error"), this);
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(_pageField, 1);
  pageRow->addWidget(new QLabel(QStringLiteral("/ %1").arg(_maxPage), this));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("大纲名称"), _titleField);
  form->addRow(QString(), _titleError);
  form->addRow(QStringLiteral("页码"), pageRow);
  form->addRow(QString(), _pageError);
  layout->addLayout(form);

  layout->addWidget(caption(QStringLiteral("父级大纲"), this));
  _parentMenu = new QComboBox(this);
  _parentMenu->setObjectName(QStringLiteral("outline_parent_menu"));
  _parentMenu->setPlaceholderText(QStringLiteral("请选择父级大纲"));
  _parentMenu->addItem(QStringLiteral("无（作为顶级大纲）"), kNoParent);
  for (const ParentChoice& choice : _flattenOutlines(outlines)) {
    // Each level adds one full-width space before the title, so a level 2 entry gets two. The id
    // travels as item data, which lets entries share a title.
    _parentMenu->addItem(QString(choice.level, QChar(0x3000)) + choice.outline.title, choice.outline.id);
  }
  layout->addWidget(_parentMenu);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("outline_add_cancel"));
  auto* add = new QPushButton(QStringLiteral("添加"), this);
  add->setObjectName(QStringLiteral("outline_add_confirm"));
  add->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, &PdfOutlineAddDialog::_submit);
  // The title's action key moves on to the page instead of submitting.
  connect(_titleField, &QLineEdit::returnPressed, _pageField, qOverload<>(&QWidget::setFocus));
  _titleField->setFocus();
}

// Walks depth first, parents before children, with siblings in sorted order. For top-level A and B
// and a child C of A the result is A at level 0, C at level 1, B at level 0. An entry is listed
// when its chain of parents leads up to one without a parent.
std::vector<PdfOutlineAddDialog::ParentChoice> PdfOutlineAddDialog::_flattenOutlines(
    const std::vector<StudyDocumentOutline>& outlines) {
  // Pointers avoid copying the entries for sorting and stay valid because outlines outlives the
  // call; the choices returned hold copies.
  std::vector<const StudyDocumentOutline*> sorted;
  for (const auto& entry : outlines) sorted.push_back(&entry);
  // The creation time decides between equal sort indexes, and the stable sort keeps the input
  // order when both match. One sort serves all levels, since walk filters this list in order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const StudyDocumentOutline* a, const StudyDocumentOutline* b) {
    return a->sortIndex != b->sortIndex ? a->sortIndex < b->sortIndex : a->creationTime < b->creationTime;
  });
  std::vector<ParentChoice> choices;
  // A std::function is used because the lambda has to call itself by name.
  std::function<void(const std::optional<QString>&, int)> walk = [&](const std::optional<QString>& parentId,
                                                                     int level) {
    for (const StudyDocumentOutline* entry : sorted) {
      if (entry->parentId != parentId) continue;
      // A cycle in stored links never offers an entry twice.
      const bool offered = std::any_of(choices.begin(), choices.end(),
                                       [&](const ParentChoice& choice) { return choice.outline.id == entry->id; });
      if (offered) continue;
      // Added before its children are walked, which puts it ahead of them and lets the check above
      // see it in the deeper calls.
      choices.push_back({level, *entry});
      walk(entry->id, level + 1);
    }
  };
  walk(std::nullopt, 0);
  return choices;
}

void PdfOutlineAddDialog::_submit() {
  const QString title = _titleField->text().trimmed();
  bool isNumber = false;
  // Empty text, letters and numbers too large for int leave isNumber false. With 12 pages "12"
  // passes, while "0", "13" and "1a" give the page error.
  const int page = _pageField->text().trimmed().toInt(&isNumber);
  const bool pageValid = isNumber && page >= 1 && page <= _maxPage;
  // Both fields are marked before the return, so the user sees both errors at once.
  showError(_titleError, _titleField, title.isEmpty() ? QStringLiteral("请输入大纲名称") : QString());
  showError(_pageError, _pageField, pageValid ? QString() : QStringLiteral("请输入 1-%1 之间的页码").arg(_maxPage));
  if (title.isEmpty() || !pageValid) return;
  const QString parent = _parentMenu->currentData().toString();
  _result = PdfOutlineAddResult{.title = title,
                                .pageNumber = page,
                                .parentId = parent == kNoParent ? std::nullopt : std::optional<QString>(parent)};
  // Comes after _result is set, so the answer is in place when the dialog finishes.
  accept();
}

// Hands over the getter rather than a value, because the answer does not exist yet when the wait
// begins.
QCoro::Task<std::optional<PdfOutlineAddResult>> PdfOutlineAddDialog::askAsync(PdfOutlineAddDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &PdfOutlineAddDialog::result);
}
