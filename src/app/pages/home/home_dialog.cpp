/*
 * Provides the frame of the home dialogs: a dimming layer with a card that holds a header, a body
 * and a row of actions. showAsync inserts the dialog into the navigator's overlay host and awaits
 * its one HomeChoice, which close settles, or the destructor if nothing else has. Shown dialogs
 * are also kept in a static list, from which top finds the front one. The card's colours come from
 * a single style sheet that restyle builds again when the dialog is shown or its palette changes.
 */
#include "pages/home/home_dialog.h"

#include <QCoroFuture>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/home/home_design.h"
#include "base/app_navigator.h"
#include "toolkit/ui/overlay_host.h"

namespace {

// Kept in the order of opening. The guarded pointers turn null when a dialog is deleted, so the
// list never owns one or keeps it alive.
std::vector<QPointer<HomeDialog>>& openDialogs() {
  static std::vector<QPointer<HomeDialog>> dialogs;
  return dialogs;
}

}  // namespace

HomeDialog::HomeDialog(const QString& title, bool barrierDismissible, int maxWidth, QWidget* parent)
    : QWidget(parent), _title(title), _barrierDismissible(barrierDismissible), _maxWidth(maxWidth) {
  _outer = new QVBoxLayout(this);
  auto* outer = _outer;
  outer->setContentsMargins(16, 16, 16, 16);
  // This stretch and the one after the card's row share the spare height and so centre the card;
  // placeAtBottom relies on the second being the last item.
  outer->addStretch();
  _card = new QFrame;
  _card->setObjectName(QStringLiteral("homeDialogCard"));
  _card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // Centred in a row of its own: the column then asks the card's height for
  // the card's width, so that wrapped text is never cut.
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(_card);
  row->addStretch();
  outer->addLayout(row);
  outer->addStretch();
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);
  _titleLabel = new QLabel(title);
  _titleLabel->setWordWrap(true);
  _titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  _headerRow = new QHBoxLayout;
  _headerRow->addWidget(_titleLabel, 1);
  column->addLayout(_headerRow);
  _body = new QVBoxLayout;
  _body->setSpacing(12);
  column->addLayout(_body);
  _actionsRow = new QHBoxLayout;
  _actionsRow->setSpacing(8);
  _actionsRow->addStretch();
  column->addLayout(_actionsRow);
  restyle();
}

// Whoever awaits the dialog gets an answer even if it is destroyed without close(); after a close
// this does nothing.
HomeDialog::~HomeDialog() { _choice.complete(std::nullopt); }

// May be called once only: it removes the last of the three items, which has to be the lower
// stretch. takeAt() hands the item over, hence the delete.
void HomeDialog::placeAtBottom() {
  delete _outer->takeAt(_outer->count() - 1);
  _outer->setContentsMargins(16, 16, 16, 0);
}

// The click runs only the given function, so an action that should end the dialog has to call
// close() itself.
QPushButton* HomeDialog::addAction(QPushButton* button, std::function<void()> onClick) {
  _actionsRow->addWidget(button);
  _actions.push_back(button);
  connect(button, &QPushButton::clicked, this, std::move(onClick));
  return button;
}

void HomeDialog::setHeaderActions(QPushButton* leading, std::function<void()> onLeading, QPushButton* trailing,
                                  std::function<void()> onTrailing) {
  centreTitle();
  _headerRow->insertWidget(0, leading);
  _headerRow->addWidget(trailing);
  // The title stays centred however wide the two labels are.
  const int side = std::max(leading->sizeHint().width(), trailing->sizeHint().width());
  leading->setFixedWidth(side);
  trailing->setFixedWidth(side);
  // Elements of an initializer list are const, so each pair is copied out by value and the copy's
  // function can then be moved into the connection.
  for (auto [button, onClick] : {std::pair{leading, std::move(onLeading)}, std::pair{trailing, std::move(onTrailing)}}) {
    _actions.push_back(button);
    connect(button, &QPushButton::clicked, this, std::move(onClick));
  }
}

void HomeDialog::setTitleIcon(QWidget* icon) { _headerRow->insertWidget(0, icon); }

void HomeDialog::addHeaderTrailing(QWidget* control) { _headerRow->addWidget(control); }

void HomeDialog::centreTitle() { _titleLabel->setAlignment(Qt::AlignCenter); }

QLineEdit* HomeDialog::field(const QString& hint, bool obscured) { return field(new QLineEdit, hint, obscured); }

QLineEdit* HomeDialog::field(QLineEdit* edit, const QString& hint, bool obscured) {
  edit->setPlaceholderText(hint);
  edit->setMinimumHeight(40);
  if (obscured) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// The answer is set before the widget goes, because the destructor answers none and the first
// answer wins. The check at the top keeps a second call from removing the dialog twice.
void HomeDialog::close(HomeChoice::Answer answer) {
  if (_choice.isComplete()) return;
  _choice.complete(std::move(answer));
  if (auto* host = tk::OverlayHost::of(this)) {
    host->remove(this);
  } else {
    // Deletion is deferred because close() is often called from a handler of the dialog or one of
    // its buttons, which still has to return.
    deleteLater();
  }
}

QCoro::Task<HomeChoice::Answer> HomeDialog::showAsync() {
  auto* navigator = AppNavigator::_navigatorFor();
  auto* host = navigator ? tk::OverlayHost::of(navigator) : nullptr;
  // With no host to show it on, the dialog disposes of itself and the caller gets the same answer
  // as for a cancel.
  if (!host) {
    deleteLater();
    co_return std::nullopt;
  }
  openDialogs().push_back(this);
  host->insert(this);
  // The first field takes the keyboard, as the dialogs ask for input first.
  if (auto* edit = findChild<QLineEdit*>()) {
    edit->setFocus();
  } else {
    setFocus();
  }
  // The future is held by the coroutine, and no member is used after the await, since the dialog
  // may be deleted by then.
  const auto answer = _choice.future();
  co_return co_await answer;
}

// Drops deleted dialogs and also answered ones, which may still exist for a while. With A and B
// opened in that order and B closed, the result is A.
HomeDialog* HomeDialog::top() {
  auto& dialogs = openDialogs();
  std::erase_if(dialogs, [](const QPointer<HomeDialog>& d) { return !d || d->_choice.isComplete(); });
  return dialogs.empty() ? nullptr : dialogs.back().data();
}

// The card's geometry and the event position are both in the dialog's coordinates. The event is
// not passed to the base class, which would ignore it and let the press go on to the parent.
void HomeDialog::mousePressEvent(QMouseEvent* event) {
  if (_barrierDismissible && !_card->geometry().contains(event->position().toPoint())) close(std::nullopt);
}

void HomeDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // As wide as allowed, narrower only on a narrow window.
  _card->setFixedWidth(std::max(0, std::min(_maxWidth, width() - 32)));
}

void HomeDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void HomeDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor may have run without a parent, so the colours are asked for again once the
  // dialog is in its place.
  restyle();
}

void HomeDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) restyle();
}

void HomeDialog::restyle() {
  // The id keeps these rules inside the card. A style sheet set on a widget itself takes
  // precedence over this one, which is how the title keeps its 18 pixels.
  const QString sheet = (QStringLiteral("#homeDialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                      "#homeDialogCard QLabel { color: %3; font-size: 14px; }"
                                      "#homeDialogCard QLineEdit { background: %4; color: %3; border: 1px solid %2;"
                                      " border-radius: 10px; padding: 0 10px; font-size: 14px; }"
                                      "#homeDialogCard QLineEdit:focus { border: 1.2px solid #238FF2; }")
                           .arg(HomeDesign::surface(*this).name(), HomeDesign::border(*this).name(),
                                HomeDesign::primaryText(*this).name(), HomeDesign::inputSurface(*this).name()));
  // Setting a sheet makes Qt style the card and its children again, so an unchanged one is
  // skipped.
  if (_card->styleSheet() != sheet) _card->setStyleSheet(sheet);
}
