#include "pages/import/document_conflict_dialog.h"

#include "theme/app_fonts.h"
#include "toolkit/ui/overlay_host.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxCardWidth = 390;
constexpr int kIconPixels = 22;
constexpr char32_t kCopyIcon = 0xe14d;
constexpr char32_t kCloseIcon = 0xe5cd;
const QColor kBarrier(0, 0, 0, 0x8A);

QLabel* iconLabel(char32_t icon, const QColor& color, QWidget* parent) {
  AppFonts::ensureRegistered();
  auto* label = new QLabel(QString::fromUcs4(&icon, 1), parent);
  QFont font(QString::fromLatin1(AppFonts::iconFamily));
  font.setPixelSize(kIconPixels);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QToolButton* closeButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("closeButton"));
  QFont font(QString::fromLatin1(AppFonts::iconFamily));
  font.setPixelSize(kIconPixels);
  button->setFont(font);
  button->setText(QString::fromUcs4(&kCloseIcon, 1));
  button->setToolTip(QStringLiteral("取消"));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

DocumentConflictDialog::DocumentConflictDialog(QString fileName, QWidget* parent)
    : QWidget(parent), fileName(std::move(fileName)) {
  setObjectName(QStringLiteral("documentConflictDialog"));
  setFocusPolicy(Qt::StrongFocus);
  _answer.start();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  _card = _buildCard();
  row->addWidget(_card, 0);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
}

// A dialog taken down with its window answers nothing.
DocumentConflictDialog::~DocumentConflictDialog() { _finish(std::nullopt); }

QWidget* DocumentConflictDialog::_buildCard() {
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("documentConflictCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#documentConflictCard { background: palette(base); border-radius: 16px; }"));
  card->setMaximumWidth(kMaxCardWidth);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 16, 16, 16);
  column->setSpacing(12);

  auto* title = new QHBoxLayout;
  title->addWidget(iconLabel(kCopyIcon, palette().color(QPalette::Highlight), card));
  auto* heading = new QLabel(QStringLiteral("文档已存在"), card);
  QFont headingFont = heading->font();
  headingFont.setPixelSize(18);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  title->addWidget(heading, 1);
  QToolButton* close = closeButton(card);
  connect(close, &QToolButton::clicked, this, [this] { this->close(std::nullopt); });
  title->addWidget(close);
  column->addLayout(title);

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
    button->setObjectName(QStringLiteral("action_%1").arg(int(action)));
    button->setFlat(!primary);
    button->setDefault(primary);
    if (primary)
      button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                           " border-radius: 16px; padding: 6px 16px; }"));
    connect(button, &QPushButton::clicked, this, [this, action] { this->close(action); });
    buttons->addWidget(button);
  };
  addButton(QStringLiteral("打开已有"), DocumentConflictAction::openExisting, false);
  addButton(QStringLiteral("替换已有"), DocumentConflictAction::replaceExisting, false);
  addButton(QStringLiteral("导入副本"), DocumentConflictAction::importCopy, true);
  column->addLayout(buttons);
  return card;
}

bool DocumentConflictDialog::_finish(Answer answer) {
  if (_closed) return false;
  _closed = true;
  _answer.addResult(answer);
  _answer.finish();
  return true;
}

void DocumentConflictDialog::close(Answer answer) {
  if (!_finish(answer)) return;
  if (tk::OverlayHost* host = tk::OverlayHost::of(this)) host->remove(this);
}

void DocumentConflictDialog::mousePressEvent(QMouseEvent* event) {
  if (!_card->geometry().contains(event->position().toPoint())) close(std::nullopt);
}

void DocumentConflictDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return close(std::nullopt);
  QWidget::keyPressEvent(event);
}

void DocumentConflictDialog::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kBarrier); }

QCoro::Task<DocumentConflictDialog::Answer> DocumentConflictDialog::showAsync(tk::OverlayHost& host, QString fileName) {
  auto* dialog = new DocumentConflictDialog(std::move(fileName));
  QFuture<Answer> answer = dialog->answer();
  host.insert(dialog);
  dialog->setFocus();
  co_return co_await answer;
}
