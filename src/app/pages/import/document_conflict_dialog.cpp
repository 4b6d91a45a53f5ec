/*
 * Builds the card that asks about a file name clash and hands the pick back as the dialog's
 * answer. Each of the three buttons closes with its own action, while the title row closes with an
 * empty optional, so whoever awaits showAsync() tells a choice from a dismissal by whether the
 * answer holds a value.
 */
#include "pages/import/document_conflict_dialog.h"

#include "pages/import/import_dialog_parts.h"
#include "pages/import/rounded_panel.h"
#include "toolkit/ui/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxCardWidth = 390;
constexpr char32_t kCopyIcon = 0xe14d;

}  // namespace

// The parameter is moved into the member of the same name, and _buildCard() reads the member, so
// the card can only be built once the initialiser list has run.
DocumentConflictDialog::DocumentConflictDialog(QString fileName, QWidget* parent)
    : ModalCardDialog(parent), fileName(std::move(fileName)) {
  setObjectName(QStringLiteral("documentConflictDialog"));
  setCard(_buildCard());
}

QWidget* DocumentConflictDialog::_buildCard() {
  auto* card = new RoundedPanel(QPalette::Base, 16, this);
  card->setObjectName(QStringLiteral("documentConflictCard"));
  card->setMaximumWidth(kMaxCardWidth);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 16, 16, 16);
  column->setSpacing(12);

  QHBoxLayout* title = ImportDialogParts::titleRow(card, kCopyIcon, palette().color(QPalette::Highlight),
                                                   QStringLiteral("文档已存在"), [this] { close(std::nullopt); });
  column->addLayout(title);

  // With a single arg() call, a file name that itself contains "%1" is shown as it is.
  auto* message = new QLabel(QStringLiteral("“%1”已在当前学习集中。请选择接下来的操作。").arg(fileName), card);
  message->setObjectName(QStringLiteral("conflictMessage"));
  message->setWordWrap(true);
  column->addWidget(message);
  auto* note = new QLabel(QStringLiteral("替换会保留已有笔记，但页码或版式变化可能导致标注位置不再对应。"), card);
  note->setWordWrap(true);
  QFont noteFont = note->font();
  noteFont.setPixelSize(12);
  note->setFont(noteFont);
  note->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(note);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  const auto addButton = [&](const QString& text, DocumentConflictAction action, bool primary) {
    auto* button = new QPushButton(text, card);
    // The name carries the enum's integer value, so reordering DocumentConflictAction renames the
    // buttons.
    button->setObjectName(QStringLiteral("action_%1").arg(int(action)));
    button->setFlat(!primary);
    button->setDefault(primary);
    if (primary)
      button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                           " border-radius: 16px; padding: 6px 16px; }"));
    // The action is captured by value because the click comes long after addButton has returned.
    connect(button, &QPushButton::clicked, this, [this, action] { this->close(action); });
    buttons->addWidget(button);
  };
  addButton(QStringLiteral("打开已有"), DocumentConflictAction::openExisting, false);
  addButton(QStringLiteral("替换已有"), DocumentConflictAction::replaceExisting, false);
  addButton(QStringLiteral("导入副本"), DocumentConflictAction::importCopy, true);
  column->addLayout(buttons);
  return card;
}

// The host's window is the parent, so Qt deletes the dialog with that window at the latest.
QCoro::Task<DocumentConflictDialog::Answer> DocumentConflictDialog::showAsync(tk::OverlayHost& host, QString fileName) {
  return ModalCardDialog::showAsync(host, new DocumentConflictDialog(std::move(fileName), &host.window()));
}
