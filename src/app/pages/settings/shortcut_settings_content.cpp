/*
 * Shows the stored shortcuts and runs each change through one path: edit or delete builds a new
 * list, _save stores it, and _bindings takes it over only on success. The loading, saving and
 * error fields decide what is shown, and _rebuild must follow a change to them because it replaces
 * the whole body. The coroutines outlive the click that starts them, so they check that the page
 * still exists after each wait before touching it.
 */
#include "pages/settings/shortcut_settings_content.h"

#include "middlewares/local_storage.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_scroll_list.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_tile.h"
#include "pages/settings/shortcut_editor.h"
#include "pages/study/pdf_export_spinner.h"
#include "pages/widgets/icon_glyph.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "widgets/messager.h"

#include <QDebug>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void logFailure(const char* what, std::exception_ptr failure) {
  qWarning().noquote() << QStringLiteral("[ShortcutSettings] %1: ").arg(QString::fromUtf8(what)) +
                              tk::ErrorRouter::describe(failure);
}

// The button is also the context of the connection, so the callback is dropped together with the
// button when the body is replaced.
QPushButton* link(const QString& text, const QString& objectName, bool enabled, std::function<void()> onTap) {
  auto* button = new QPushButton(text);
  button->setObjectName(objectName);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setEnabled(enabled);
  QObject::connect(button, &QAbstractButton::clicked, button, [tap = std::move(onTap)] { tap(); });
  return button;
}

// Equal stretches above and below keep the parts in the middle of the free height; they are
// stacked in the order given.
QWidget* centred(std::vector<QWidget*> parts) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  for (QWidget* part : parts) column->addWidget(part, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace

ShortcutSettingsContent::ShortcutSettingsContent(std::function<void()> back, bool compact, bool narrow, QWidget* parent)
    : QWidget(parent), _narrow(narrow) {
  Q_UNUSED(compact);
  setObjectName(QStringLiteral("settings_shortcuts"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  auto* header = new SettingsPageHeader(QStringLiteral("快捷方式"), narrow, std::move(back));
  _add = new SettingsRoundButton(SettingsIcon::add, QStringLiteral("新增快捷方式"));
  _add->setObjectName(QStringLiteral("shortcutAdd"));
  connect(_add, &QAbstractButton::clicked, this, [this] { tk::detach(_edit(), QStringLiteral("adding a shortcut")); });
  header->setTrailing(_add);
  _column->addWidget(header);
  _progress = new QProgressBar;
  // An empty range turns the bar into a busy indicator, since saving reports no amount of
  // progress.
  _progress->setRange(0, 0);
  _progress->setTextVisible(false);
  _progress->setFixedHeight(3);
  _column->addWidget(_progress);
  _rebuild();
  tk::detach(_load(), QStringLiteral("loading the shortcuts"));
}

// Adding is barred while loading and after a failed load, because a save writes the whole list and
// would replace stored bindings that this page has not read.
void ShortcutSettingsContent::_rebuild() {
  _add->setEnabled(!_loading && !_saving && !_errorText);
  _progress->setVisible(_saving);
  // The old body may hold the very button whose click led here, as with delete or retry, so it is
  // hidden at once but destroyed only when control is back in the event loop.
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  _body = _buildBody();
  _column->addWidget(_body, 1);
  _body->show();
}

// The order of the tests matters: _bindings is also empty before the first load and after it
// fails, so loading and error must be ruled out before the empty message may appear.
QWidget* ShortcutSettingsContent::_buildBody() {
  if (_loading) return centred({new PdfExportSpinner(nullptr, 28)});
  if (_errorText) {
    return centred({new SettingsLabel(*_errorText, &SettingsPalette::mutedColor, 14),
                    link(QStringLiteral("重试"), QStringLiteral("shortcutRetry"), true,
                         [this] { tk::detach(_load(), QStringLiteral("loading the shortcuts")); })});
  }
  if (_bindings.isEmpty()) {
    auto* icon = new SettingsLabel(IconGlyph::text(SettingsIcon::keyboard), &SettingsPalette::mutedColor, 0);
    icon->setFont(IconGlyph::font(40));
    return centred({icon, new SettingsLabel(QStringLiteral("尚未添加快捷方式"), &SettingsPalette::mutedColor, 14),
                    link(QStringLiteral("新增快捷方式"), QStringLiteral("shortcutAddLink"), !_saving,
                         [this] { tk::detach(_edit(), QStringLiteral("adding a shortcut")); })});
  }
  auto* list = new QWidget;
  QVBoxLayout* rows = settingsListColumn(*list, false);
  auto* card = new SettingsSurfaceCard;
  std::vector<QWidget*> tiles;
  for (const ShortcutBinding& binding : _bindings) tiles.push_back(_bindingRow(binding));
  card->addRows(tiles);
  rows->addWidget(card);
  rows->addStretch(1);
  return settingsScrollList(list);
}

QWidget* ShortcutSettingsContent::_bindingRow(const ShortcutBinding& binding) {
  // The row captures its own copy of the binding, which stays valid when _bindings is replaced.
  // The tile stays enabled during a save, so the tap itself tests _saving.
  auto* tile = new SettingsTile(binding.trigger.displayLabel() + QStringLiteral(" → ") + shortcutGestureActionLabel(binding.action),
                                QString(), _narrow, [this, binding] {
                                  if (!_saving) tk::detach(_edit(binding), QStringLiteral("editing a shortcut"));
                                });
  tile->setObjectName(QStringLiteral("shortcutBinding_") + binding.id);
  auto* remove = new SettingsRoundButton(SettingsIcon::close, QStringLiteral("删除快捷方式"));
  remove->setObjectName(QStringLiteral("shortcutDelete"));
  remove->setEnabled(!_saving);
  connect(remove, &QAbstractButton::clicked, this, [this, id = binding.id] {
    // Works on a copy, so a failed save leaves the shown list as it was.
    QList<ShortcutBinding> rest = _bindings;
    rest.removeIf([&](const ShortcutBinding& kept) { return kept.id == id; });
    tk::detach(_save(rest), QStringLiteral("deleting a shortcut"));
  });
  tile->setTrailingWidget(remove);
  return tile;
}

// Serves both the first load and the retry link. Clearing the error before rebuilding brings the
// spinner back in place of the message.
QCoro::Task<> ShortcutSettingsContent::_load() {
  QPointer<ShortcutSettingsContent> self(this);
  _loading = true;
  _errorText.reset();
  _rebuild();
  std::exception_ptr failure;
  QList<ShortcutBinding> loaded;
  try {
    loaded = co_await LocalStorage::getShortcutBindingsAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged before the check on the page, so a failure is recorded even if the page was closed
  // meanwhile.
  if (failure) logFailure("读取失败", failure);
  if (!self) co_return;
  if (failure) {
    _errorText = QStringLiteral("快捷方式读取失败，请重试");
  } else {
    _bindings = loaded;
  }
  _loading = false;
  _rebuild();
}

// Takes the list by value, so the coroutine keeps its own copy across the wait. Failures end here
// with a message and are not passed on to the caller; the previous list then stays on show.
QCoro::Task<> ShortcutSettingsContent::_save(QList<ShortcutBinding> bindings) {
  QPointer<ShortcutSettingsContent> self(this);
  _saving = true;
  // Rebuilding now shows the progress bar and disables the add and delete buttons, so that no
  // second save starts from a list about to be replaced.
  _rebuild();
  std::exception_ptr failure;
  try {
    co_await LocalStorage::saveShortcutBindingsAsync(bindings);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("保存失败", failure);
  if (!self) co_return;
  if (failure) {
    Messager::error(QStringLiteral("快捷方式保存失败，请重试"));
  } else {
    _bindings = bindings;
  }
  _saving = false;
  _rebuild();
}

// The editor writes into the shared result, which this coroutine also holds and can read once the
// dialog is done.
QCoro::Task<> ShortcutSettingsContent::_edit(std::optional<ShortcutBinding> binding) {
  QPointer<ShortcutSettingsContent> self(this);
  auto result = std::make_shared<std::optional<ShortcutBinding>>();
  co_await (new ShortcutEditor(std::move(binding), _bindings, result))->showAsync();
  // A cancelled editor leaves the result empty, and nothing is saved.
  if (!self || !*result) co_return;
  QList<ShortcutBinding> next;
  for (const ShortcutBinding& kept : _bindings) {
    // Matching is by id: editing A in A, B, C gives B, C, A, while a result with an id not in the
    // list is simply appended.
    if (kept.id != (*result)->id) next.append(kept);
  }
  next.append(**result);
  co_await _save(next);
}
