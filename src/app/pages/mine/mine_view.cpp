/*
 * Shows the account page and carries out its actions. Changes of session, connection state or
 * profile, a new palette and a resize across a layout threshold all lead to _rebuild, which
 * discards the content and builds the signed-in or signed-out page from the current values. Rows
 * and buttons start member coroutines that are detached from the click. Those ask through the
 * account dialogs, call the controllers and report with a short message, while the page itself
 * follows through the subscriptions.
 */
#include "pages/mine/mine_view.h"

#include "api/http/http_client.h"
#include "pages/home/home_icon.h"
#include "pages/mine/mine_account_dialogs.h"
#include "pages/support_contact/show_support_contact_dialog.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "widgets/messager.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kBlue(0x23, 0x8F, 0xF2);
const QColor kRed(0xD9, 0x3A, 0x3A);

// Gives null when the type is not registered, so the view can be built without its controllers; it
// then shows the signed-out page.
template <typename T>
std::shared_ptr<T> registered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// Lightness runs from 0 to 255, so a window colour in the darker half counts as dark.
bool isDark(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

// Glyphs of the icon font beyond the home screens' own.
constexpr char32_t kPhoneGlyph = 0xe0cd, kHeadsetGlyph = 0xe311, kEditGlyph = 0xe3c9, kCopyGlyph = 0xe14d,
                   kChevronGlyph = 0xe5cc;

// A glyph of the icon font or a short text, for a row's icon and its end.
struct Mark {
  // An empty mark, with neither glyph nor text, makes ActionTile leave out that element and its
  // spacing.
  Mark() = default;
  Mark(char32_t glyph) : glyph(glyph) {}  // NOLINT(google-explicit-constructor): rows name their glyphs
  explicit Mark(QString text) : text(std::move(text)) {}
  char32_t glyph = 0;
  QString text;
};

// A glyph wins over a text. Size and colour apply to the glyph alone; a text takes its look from
// the style sheet the caller sets.
QLabel* markLabel(const Mark& mark, int size, const QColor& color) {
  auto* label = new QLabel;
  if (mark.glyph) {
    label->setPixmap(HomeIcon::icon(mark.glyph, size, color).pixmap(size, size));
  } else {
    label->setText(mark.text);
  }
  return label;
}

// A row of a section: icon, title, value, trailing element; the whole row
// takes the press.
class ActionTile : public QWidget {
 public:
  // An empty onTap makes a row that just informs: it keeps the normal cursor and ignores clicks.
  ActionTile(const Mark& icon, const QString& title, const QString& value, const Mark& trailing,
             QColor titleColor, std::function<void()> onTap, bool narrow)
      : _onTap(std::move(onTap)) {
    setMinimumHeight(58);
    setAccessibleName(title);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    // Rows without an icon start with the title at the left edge, as the two account operations
    // do.
    if (icon.glyph || !icon.text.isEmpty()) {
      auto* square = markLabel(icon, 22, kBlue);
      square->setFixedSize(40, 40);
      square->setAlignment(Qt::AlignCenter);
      square->setStyleSheet(QStringLiteral("background: #E3F0FD; color: #238FF2; border-radius: 10px; font-weight: 600;"));
      row->addWidget(square);
      row->addSpacing(narrow ? 14 : 26);
    }
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px; color: %1;").arg(titleColor.name()));
    auto* valueLabel = new QLabel(value);
    valueLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: #8A94A6;"));
    valueLabel->setWordWrap(narrow);
    // Narrow rows stack the value under the title, where it may wrap. Wide rows put them side by
    // side.
    if (narrow) {
      auto* texts = new QVBoxLayout;
      texts->addWidget(titleLabel);
      texts->addWidget(valueLabel);
      row->addLayout(texts, 1);
    } else {
      // The fixed width makes the values of neighbouring rows begin in one column, whatever the
      // length of their titles.
      titleLabel->setFixedWidth(190);
      row->addWidget(titleLabel);
      row->addWidget(valueLabel, 1);
    }
    if (trailing.glyph || !trailing.text.isEmpty()) {
      row->addSpacing(12);
      auto* end = markLabel(trailing, 20, QColor(0x8A, 0x94, 0xA6));
      if (!trailing.text.isEmpty()) end->setStyleSheet(QStringLiteral("color: #2E9D5B;"));
      row->addWidget(end);
    }
  }

 protected:
  // Acts on release, and only inside the row, so a press can be called off by dragging away. The
  // handler may cause a rebuild while it runs; that is harmless to this row because _rebuild
  // removes the old content with deleteLater.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The translucent grey shows as a divider on both the light and the dark card.
    painter.setPen(QColor(128, 128, 128, 50));
    painter.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  std::function<void()> _onTap;
};

// The profile band: a blue gradient with a faint circle.
class ProfileBand : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(0x23, 0x8F, 0xF2));
    gradient.setColorAt(1, QColor(0x5A, 0xB4, 0xFF));
    QPainterPath band;
    band.addRoundedRect(rect(), 22, 22);
    painter.fillPath(band, gradient);
    // The circle reaches past the top and right edges: in a band 600 wide its centre is at x 540
    // and its radius 120, so it would end at 660. The clip cuts it off along the rounded corners.
    painter.setClipPath(band);
    painter.setBrush(QColor(255, 255, 255, 28));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width() - 60, 20), 120, 120);
  }
};

class Avatar : public QPushButton {
 public:
  // A path that names no existing local file, or a file that cannot be decoded, leaves the image
  // null, and paintEvent draws the placeholder figure instead.
  explicit Avatar(const QString& path) : _image(QFileInfo::exists(path) ? QImage(path) : QImage()) {
    setFixedSize(68, 68);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("头像"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(rect());
    if (!_image.isNull()) {
      painter.setClipPath(circle);
      painter.drawImage(rect(), _image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation));
      return;
    }
    painter.fillPath(circle, QColor(255, 255, 255, 70));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(24, 14, 20, 20));
    // Qt counts pie angles in sixteenths of a degree, so 180 * 16 is the upper half of the
    // ellipse: the shoulders below the head drawn before.
    painter.drawPie(QRectF(14, 38, 40, 36), 0, 180 * 16);
  }

 private:
  QImage _image;
};

}  // namespace

MineView::MineView(QWidget* parent)
    : QWidget(parent), _auth(registered<AuthController>()), _account(registered<AccountController>()),
      _pickFile([](QWidget* over) {
        return QFileDialog::getOpenFileName(over, QStringLiteral("选择头像"), QString(),
                                            QStringLiteral("images (*.png *.jpg *.jpeg *.webp)"));
      }),
      _layout(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("mineView"));
  if (_auth) {
    // The observables pass their new value, but the handlers ignore it: _rebuild reads the whole
    // state again, so it does not matter which of them changed first.
    _subscriptions.push_back(_auth->session.subscribe([this](const auto&) { _rebuild(); }));
    _subscriptions.push_back(_auth->isOffline.subscribe([this](bool) { _rebuild(); }));
    _subscriptions.push_back(_auth->isRecovering.subscribe([this](bool) { _rebuild(); }));
  }
  if (_account) _subscriptions.push_back(_account->profile.subscribe([this](const auto&) { _rebuild(); }));
  _rebuild();
}

void MineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Compares with the layout that was built last, so dragging the window edge rebuilds only on
  // crossing a threshold, for example from 520 to 519, and not at every pixel.
  if (_isCompact() != _builtCompact || (width() < 520) != _builtNarrow) _rebuild();
}

// The cards and texts take the theme's colours when they are built.
void MineView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change that arrives while the widgets are being built must not start a second build
  // inside the first; _rebuilding holds it off.
  if (event->type() == QEvent::PaletteChange && !_rebuilding) _rebuild();
}

void MineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), isDark(*this) ? QColor(0x16, 0x1B, 0x22) : QColor(0xF3, 0xF8, 0xFE));
}

// Replaces the whole content. The two layout flags are stored first because the builders and the
// margins read them, and resizeEvent later compares against them.
void MineView::_rebuild() {
  _rebuilding = true;
  _builtCompact = _isCompact();
  _builtNarrow = width() < 520;
  // Deletion is deferred because the rebuild may have been set off by a click on a widget inside
  // the old content, whose handler is still on the stack.
  if (_content) _content->deleteLater();
  // A copy, so the builders work on one steady profile even if the controller's value changes.
  const std::optional<AccountProfile> profile = _account ? _account->profile.value() : std::nullopt;
  // A session without a profile still counts as signed out. When this is true both controllers
  // exist, which is why _buildSignedIn and the builders it calls use _auth without a test.
  _signedIn = _auth && _auth->session.value() && profile;
  _layout->setContentsMargins(_builtCompact ? 10 : 44, _builtCompact ? 12 : 28, _builtCompact ? 10 : 44, 0);
  _content = _signedIn ? _buildSignedIn(*profile) : _buildSignedOut();
  _layout->addWidget(_content);
  _rebuilding = false;
}

QWidget* MineView::_buildSignedOut() {
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("signedOutCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setMaximumWidth(420);
  // The selector names the card, so its background and radius do not spread to the labels and the
  // button inside.
  card->setStyleSheet(isDark(*this) ? QStringLiteral("#signedOutCard { background: #222a35; border-radius: 20px; }")
                                    : QStringLiteral("#signedOutCard { background: white; border-radius: 20px; }"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(28, 32, 28, 28);
  layout->setSpacing(12);
  auto* icon = markLabel({HomeIcon::personOutline}, 48, kBlue);
  icon->setAlignment(Qt::AlignCenter);
  auto* heading = new QLabel(QStringLiteral("当前未登录"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600; color: %1;")
                             .arg(isDark(*this) ? QStringLiteral("#E8ECF2") : QStringLiteral("#1E232B")));
  auto* line = new QLabel(QStringLiteral("登录后可管理账号资料，本机笔记按账号分开显示。"));
  line->setAlignment(Qt::AlignCenter);
  line->setWordWrap(true);
  line->setForegroundRole(QPalette::PlaceholderText);
  auto* go = new QPushButton(QStringLiteral("去登录"));
  go->setMinimumHeight(44);
  go->setCursor(Qt::PointingHandCursor);
  go->setStyleSheet(QStringLiteral("background: #238FF2; color: white; border-radius: 12px; font-size: 15px;"));
  // Without a navigator the click does nothing.
  connect(go, &QPushButton::clicked, this, [] {
    if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QStringLiteral("/login"));
  });
  for (QWidget* widget : {static_cast<QWidget*>(icon), static_cast<QWidget*>(heading), static_cast<QWidget*>(line),
                          static_cast<QWidget*>(go)}) {
    layout->addWidget(widget);
  }
  // With stretches of 1 above and 2 below, 300 spare pixels split into 100 and 200, which sets the
  // card somewhat above the middle.
  outer->addStretch(1);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch(2);
  return holder;
}

QWidget* MineView::_buildSignedIn(const AccountProfile& profile) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Keeps the scroll area and its list from covering the background that MineView::paintEvent
  // fills.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget;
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(0, 0, 0, 44);
  layout->setSpacing(16);
  const QColor text = isDark(*this) ? QColor(0xE8, 0xEC, 0xF2) : QColor(0x1E, 0x23, 0x2B);
  if (!_builtCompact) {
    auto* title = new QLabel(QStringLiteral("我的"));
    title->setObjectName(QStringLiteral("mineTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700; color: %1;").arg(text.name()));
    layout->addWidget(title);
    layout->addSpacing(8);
  }
  if (_auth->isOffline.value()) layout->addWidget(_buildOfflineBanner());
  layout->addWidget(_buildProfileHeader(profile));
  const bool narrow = _builtNarrow;
  // Turns a member coroutine into a click handler. A handler cannot await, so the task is detached
  // and runs on after the click returns. The handlers sit on child widgets of this view, so the
  // captured pointer is valid when they fire.
  const auto run = [this](QCoro::Task<> (MineView::*operation)()) {
    return [this, operation] { tk::detach((this->*operation)(), QStringLiteral("an account action")); };
  };
  // The handler keeps the bare pointer, so a route must be a string literal or something else that
  // outlives the page.
  const auto open = [](const char* route) {
    return [route] {
      if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QString::fromLatin1(route));
    };
  };
  // Copied for the clipboard handler, which runs long after the profile reference has ended.
  const QString accountId = profile.accountId;
  layout->addWidget(_buildSection(
      QStringLiteral("账号中心"),
      {new ActionTile({HomeIcon::personOutline}, "昵称", profile.nickname, {kEditGlyph}, text,
                      run(&MineView::_editNicknameAsync), narrow),
       new ActionTile(Mark(QStringLiteral("ID")), "账户 ID", accountId, {kCopyGlyph}, text,
                      [accountId] {
                        QGuiApplication::clipboard()->setText(accountId);
                        Messager::success(QStringLiteral("账户 ID 已复制"));
                      },
                      narrow),
       new ActionTile({kPhoneGlyph}, "手机绑定", profile.phoneMasked, Mark(QStringLiteral("已绑定")), text, nullptr, narrow),
       new ActionTile({HomeIcon::lockOutline}, "账户密码", profile.hasPassword ? "已设置，点击修改" : "未设置，点击设置",
                      {kChevronGlyph}, text, run(&MineView::_setOrChangePasswordAsync), narrow),
       new ActionTile({HomeIcon::localActivity}, "活动中心", "查看当前上架的福利和活动海报", {kChevronGlyph}, text,
                      open("/activity-center"), narrow),
       new ActionTile({kHeadsetGlyph}, "联系客服", "联系客服，获取更多活动和帮助", {kChevronGlyph}, text,
                      [this] { tk::detach(showSupportContactDialogAsync(this), QStringLiteral("the support contacts")); },
                      narrow),
       new ActionTile({HomeIcon::settings}, "设置", "修改应用偏好和系统选项", {kChevronGlyph}, text, open("/settings"),
                      narrow)}));
  layout->addWidget(_buildSection(
      QStringLiteral("账户操作"),
      {new ActionTile({}, "退出登录", "仅清理当前账号状态，保留本机笔记", {}, kBlue, run(&MineView::_logoutAsync), narrow),
       new ActionTile({}, "注销账号", "立即删除账号、本机笔记和文档，且不可恢复", {}, kRed,
                      run(&MineView::_confirmDeleteAccountAsync), narrow)}));
  layout->addStretch(1);
  scroll->setWidget(list);
  return scroll;
}

QWidget* MineView::_buildOfflineBanner() {
  // While a recovery runs the banner is disabled and shows an ellipsis. When isRecovering changes,
  // its subscription rebuilds the page and with it this button.
  const bool recovering = _auth->isRecovering.value();
  auto* banner = new QPushButton(QStringLiteral("当前为离线状态，数据为缓存资料") +
                                 (recovering ? QStringLiteral("   …") : QStringLiteral("   ⟳")));
  banner->setObjectName(QStringLiteral("offlineBanner"));
  banner->setEnabled(!recovering);
  banner->setMinimumHeight(40);
  banner->setStyleSheet(QStringLiteral("QPushButton { background: #FFF1D6; color: #8A5A00; border: 1px solid #F3D28B;"
                                       " border-radius: 10px; text-align: left; padding: 0 12px; }"
                                       "QPushButton:disabled { background: rgba(255,241,214,180); color: #B89A5E; }"));
  connect(banner, &QPushButton::clicked, this, [this] { tk::detach(_retryReconnectAsync(), QStringLiteral("reconnect")); });
  return banner;
}

// Lays out the avatar beside the texts, or above them and centred when _builtNarrow is set. The
// layout is created on the band itself, which makes the band the owner of the widgets.
QWidget* MineView::_buildProfileHeader(const AccountProfile& profile) {
  auto* band = new ProfileBand;
  band->setMinimumHeight(146);
  auto* avatar = new Avatar(profile.avatarUrl);
  connect(avatar, &QPushButton::clicked, this, [this] { tk::detach(_pickAvatarAsync(), QStringLiteral("the avatar")); });
  // Only the header replaces an empty nickname with a hint; the nickname row below shows the empty
  // value.
  auto* name = new QLabel(profile.nickname.isEmpty() ? QStringLiteral("未设置昵称") : profile.nickname);
  name->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 700;"));
  auto* id = new QLabel(QStringLiteral("账户 ID：") + profile.accountId);
  id->setStyleSheet(QStringLiteral("color: rgba(255,255,255,210); font-size: 13px;"));
  auto* texts = new QVBoxLayout;
  texts->addStretch(1);
  texts->addWidget(name);
  texts->addWidget(id);
  texts->addStretch(1);
  if (_builtNarrow) {
    auto* column = new QVBoxLayout(band);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    name->setAlignment(Qt::AlignCenter);
    id->setAlignment(Qt::AlignCenter);
    column->addLayout(texts);
  } else {
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(28, 20, 28, 20);
    row->addWidget(avatar);
    row->addSpacing(18);
    row->addLayout(texts, 1);
  }
  return band;
}

// Takes over the rows: adding them to the card's layout makes them its children, so they go when
// the content is deleted.
QWidget* MineView::_buildSection(const QString& title, const std::vector<QWidget*>& rows) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("mineSection"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(isDark(*this) ? QStringLiteral("#mineSection { background: #222a35; border-radius: 18px; }")
                                    : QStringLiteral("#mineSection { background: white; border-radius: 18px; }"));
  auto* layout = new QVBoxLayout(card);
  // The same 520 limit as _builtNarrow; change both together, along with the test in resizeEvent.
  const bool wide = width() >= 520;
  layout->setContentsMargins(wide ? 30 : 18, 18, wide ? 24 : 18, 18);
  auto* heading = new QLabel(title);
  heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;")
                             .arg(isDark(*this) ? QStringLiteral("#E8ECF2") : QStringLiteral("#1E232B")));
  layout->addWidget(heading);
  for (QWidget* row : rows) layout->addWidget(row);
  return card;
}

QCoro::Task<> MineView::_pickAvatarAsync() {
  QPointer<MineView> self(this);
  const QString path = _pickFile(this);
  // An empty path means that the file dialog was cancelled.
  if (path.isEmpty()) co_return;
  // The local copy keeps the controller alive across the wait, as the view may be gone when the
  // upload ends. Nothing after the co_await touches a member.
  const auto account = _account;
  try {
    const bool updated = co_await account->updateAvatarWithLocalFileAsync(path);
    updated ? Messager::success(QStringLiteral("头像已更新")) : Messager::error(QStringLiteral("头像更新失败"));
  } catch (const std::exception& error) {
    Messager::error(HttpClient::errorMessage(error, QStringLiteral("头像更新失败")));
  }
}

QCoro::Task<> MineView::_editNicknameAsync() {
  const auto account = _account;
  // The dialog is filled from the profile, so without one there is nothing to edit.
  if (!account || !account->profile.value()) co_return;
  const auto answer = co_await mine_account_dialogs::askNicknameAsync(account->profile.value()->nickname, this);
  // The dialog trims the name and caps the input at 20 characters; the lower limit is enforced
  // here. A name that trims to one character ends the action with no request.
  if (!answer || answer->size() < 2) co_return;
  try {
    if (co_await account->updateNicknameAsync(*answer)) Messager::success(QStringLiteral("昵称已更新"));
  } catch (const std::exception& error) {
    Messager::error(HttpClient::errorMessage(error, QStringLiteral("昵称更新失败")));
  }
}

QCoro::Task<> MineView::_setOrChangePasswordAsync() {
  const auto auth = _auth;
  const auto account = _account;
  if (!account || !account->profile.value()) co_return;
  // Checked before the dialog opens, so that nobody fills in a form that cannot be sent.
  if (!co_await auth->ensureOnlineForProtectedActionAsync(QStringLiteral("当前离线，设置或修改密码必须联网"))) co_return;
  AccountProfile shown = *account->profile.value();
  try {
    // Asks for the latest profile because hasPassword decides between changing and setting. An
    // empty result keeps the profile held before, just as an exception does.
    if (const auto fresh = co_await account->refreshProfileAsync()) shown = *fresh;
  } catch (const std::exception&) {
    // The profile held before serves the dialog.
  }
  const auto answer = co_await mine_account_dialogs::askPasswordAsync(shown, this);
  if (!answer) co_return;
  try {
    // Tests the copy that the dialog was given rather than the controller's present profile, so
    // the request matches the scene for which the SMS code was sent.
    if (shown.hasPassword) {
      co_await account->changePasswordAsync(answer->smsCode, answer->newPassword)
          ? Messager::success(QStringLiteral("密码已修改"))
          : Messager::error(QStringLiteral("密码修改失败，请稍后重试"));
    } else {
      // The arguments are in the opposite order to changePasswordAsync: here the password comes
      // first and the code second. Both are strings, so the compiler would not notice a swap.
      co_await account->setPasswordAsync(answer->newPassword, answer->smsCode)
          ? Messager::success(QStringLiteral("密码已设置"))
          : Messager::error(QStringLiteral("密码设置失败，请稍后重试"));
    }
  } catch (const std::exception& error) {
    Messager::error(HttpClient::errorMessage(error, QStringLiteral("密码操作失败")));
  }
}

QCoro::Task<> MineView::_retryReconnectAsync() {
  const auto auth = _auth;
  // The banner is disabled during a recovery, but this also stops a second attempt begun in any
  // other way.
  if (!auth || auth->isRecovering.value()) co_return;
  // Success needs no message, since the banner follows the isOffline subscription.
  if (!co_await auth->recoverOnlineStateAsync()) Messager::warn(QStringLiteral("仍无法连接服务器，请稍后重试"));
}

QCoro::Task<> MineView::_logoutAsync() {
  // Held locally because the view may be gone by the time the logout completes.
  const auto auth = _auth;
  co_await auth->logoutAsync();
  Messager::success(QStringLiteral("已退出登录，本机笔记已保留"));
}

// Runs from the cheap checks to the irreversible step: connection, profile, preview of what will
// be lost, SMS code, deletion. Leaving at any point before the last sends no deletion request.
QCoro::Task<> MineView::_confirmDeleteAccountAsync() {
  const auto auth = _auth;
  const auto account = _account;
  if (!co_await auth->ensureOnlineForProtectedActionAsync(QStringLiteral("当前离线，注销账号必须联网"))) co_return;
  if (!account->profile.value()) co_return;
  const DeleteAccountPreview preview = co_await account->buildDeletionPreviewAsync();
  // The profile may have been cleared while the preview was being built, and the next line
  // dereferences it, so the test is repeated.
  if (!account->profile.value()) co_return;
  const auto code = co_await mine_account_dialogs::askDeleteAccountAsync(*account->profile.value(), preview, this);
  if (!code) co_return;
  try {
    // A false result ends here with a message and leaves the user on the current page.
    if (!co_await account->deleteCurrentAccountAsync(*code)) {
      Messager::error(QStringLiteral("注销失败，请确认网络后重试"));
      co_return;
    }
    Messager::success(QStringLiteral("账号已注销，本机数据已删除"));
    // Pops down to the last page and then replaces that one too, so going back from the login page
    // cannot return to the deleted account. This may destroy the view, so only locals are used
    // from here on.
    if (tk::Navigator* navigator = AppNavigator::_navigatorFor()) {
      while (navigator->canPop()) navigator->pop();
      navigator->pushReplacementNamed(QStringLiteral("/login"));
    }
  } catch (const std::exception& error) {
    // Signed out already when the server confirmed; the local clean-up
    // failed after.
    Messager::error(auth->session.value() ? HttpClient::errorMessage(error, QStringLiteral("注销失败，请稍后重试"))
                                          : QStringLiteral("账号已注销，但本机数据未能全部删除"));
  }
}
