/*
 * Builds the contents of the update card, one build method per state of the dialog. Each fills a
 * vertical column on the given card from what the controller holds at that moment; nothing here
 * listens for changes, so a new state means a new card. The exception is the download panel, which
 * hands back its bar and labels for the caller to fill and refill. Widgets are made without a
 * parent and belong to the card once its layout takes them. The compact flag stacks the button
 * rows, lowers the buttons and lets them fill the width.
 */
#include "pages/app_update/app_update_panels.h"

#include "controllers/app_update_controller.h"
#include "pages/app_update/update_radar.h"
#include "toolkit/async/detach.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kErrorColor = QStringLiteral("#D93025");

// The scale multiplies the default label size: 1.3 on a 10 point font gives 13 points. Without a
// colour no style sheet is set and the text takes its colour from the palette.
QLabel* textLabel(const QString& text, double scale = 1.0, bool bold = false, const QString& color = {}) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setBold(bold);
  label->setFont(font);
  if (!color.isEmpty()) label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
  return label;
}

QLabel* versionLine(const QString& label, const QString& value) {
  return textLabel(label + value);
}

QString versionText(const QString& version) { return QStringLiteral("v") + version; }

void run(QCoro::Task<> task, const char* what) { tk::detach(std::move(task), QString::fromLatin1(what)); }

}  // namespace

// Installing the layout on the owner makes the owner the parent of the widgets added later, so
// deleting the card deletes its content.
QBoxLayout* AppUpdatePanels::column(QWidget& owner, int margin) {
  auto* layout = new QVBoxLayout(&owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(12);
  return layout;
}

QLabel* AppUpdatePanels::title(const QString& text) { return textLabel(text, 1.3, true); }

QWidget* AppUpdatePanels::filledButton(const QString& label, std::function<void()> action, int width) {
  auto* button = new QPushButton(label);
  button->setObjectName(QStringLiteral("filledDialogButton"));
  button->setFixedHeight(_compact ? 32 : 41);
  // A width of 0 leaves the size to the layout, as does the compact form, where the button is to
  // span the card.
  if (width > 0 && !_compact) button->setFixedWidth(width);
  button->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                       " border: none; border-radius: 8px; padding: 0 16px; }"));
  QObject::connect(button, &QPushButton::clicked, button, std::move(action));
  return button;
}

QWidget* AppUpdatePanels::plainButton(const QString& label, std::function<void()> action, int width) {
  auto* button = new QPushButton(label);
  button->setObjectName(QStringLiteral("plainDialogButton"));
  button->setFixedHeight(_compact ? 32 : 41);
  if (width > 0 && !_compact) button->setFixedWidth(width);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: palette(text);"
                                       " border: 1px solid palette(mid); border-radius: 8px; padding: 0 16px; }"));
  QObject::connect(button, &QPushButton::clicked, button, std::move(action));
  return button;
}

QWidget* AppUpdatePanels::buttonRow(std::vector<QWidget*> buttons) {
  auto* row = new QWidget;
  QBoxLayout* layout = _compact ? static_cast<QBoxLayout*>(new QVBoxLayout(row)) : new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // Equal stretch lets side-by-side buttons share the width alike.
  for (QWidget* button : buttons) layout->addWidget(button, 1);
  return row;
}

void AppUpdatePanels::buildChecking(QFrame& card) {
  QBoxLayout* layout = column(card);
  layout->addWidget(title(QStringLiteral("检查更新")));
  auto* body = new QWidget;
  QBoxLayout* bodyLayout = _compact ? static_cast<QBoxLayout*>(new QVBoxLayout(body)) : new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(16);
  bodyLayout->addWidget(new UpdateRadar(_compact), 0, Qt::AlignCenter);
  auto* lines = new QVBoxLayout;
  lines->addWidget(textLabel(_controller.statusText.value(), 1.05, true));
  lines->addWidget(versionLine(QStringLiteral("当前版本："), versionText(_controller.currentVersion.value())));
  lines->addWidget(versionLine(QStringLiteral("最新版本："), QStringLiteral("检测中")));
  bodyLayout->addLayout(lines, 1);
  layout->addWidget(body);
  layout->addWidget(stepBar(_controller.stepIndex.value()));
  // Dismissing is a plain call, so a reference is enough: the dialog holds the controller for as
  // long as its card can be clicked.
  QWidget* cancel = plainButton(QStringLiteral("取消"), [&controller = _controller] { controller.dismissUpdateDialog(); }, 136);
  // No alignment means the cell is filled, so the compact button spans the card; otherwise it is
  // centred at its 136 pixels.
  layout->addWidget(cancel, 0, _compact ? Qt::Alignment() : Qt::AlignHCenter);
}

// Marks the steps up to and including the given one: at step 1 the first two dots are filled and
// bold and the third stays hollow. A negative step fills none, 2 or more fills them all.
QWidget* AppUpdatePanels::stepBar(int step) {
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString labels[] = {QStringLiteral("连接更新服务"), QStringLiteral("获取版本信息"), QStringLiteral("对比版本")};
  for (int index = 0; index < 3; ++index) {
    const bool reached = index <= step;
    auto* dot = textLabel(QStringLiteral("%1 %2").arg(reached ? QStringLiteral("●") : QStringLiteral("○"), labels[index]),
                          0.9, reached);
    dot->setObjectName(QStringLiteral("updateStepDot%1").arg(index));
    layout->addWidget(dot, 1, index == 0 ? Qt::AlignLeft : index == 1 ? Qt::AlignHCenter : Qt::AlignRight);
  }
  return bar;
}

// The texts are left empty here and must be filled through the returned pointers, which live only
// as long as the card. The bar's range of 1000 has to match the thousandths the dialog sets.
AppUpdatePanels::DownloadLines AppUpdatePanels::buildDownloading(QFrame& card) {
  QBoxLayout* layout = column(card);
  layout->addWidget(title(QStringLiteral("正在升级")));
  auto* row = new QHBoxLayout;
  auto* bar = new QProgressBar;
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->setFixedHeight(10);
  auto* percent = textLabel({}, 1.0, true);
  row->addWidget(bar, 1);
  row->addWidget(percent);
  layout->addLayout(row);
  auto* status = textLabel({});
  auto* bytes = textLabel({}, 0.95);
  layout->addWidget(status);
  layout->addWidget(bytes);
  layout->addWidget(textLabel(QStringLiteral("下载过程中请保持网络连接，完成后会自动拉起安装程序。"), 0.9));
  return {bar, percent, status, bytes};
}

QString AppUpdatePanels::byteLine(const AppUpdateController& controller) {
  const auto total = controller.totalBytes.value();
  const QString received = AppUpdateController::_formatBytes(controller.receivedBytes.value());
  // A missing total or one below 1 counts as unknown, and only the received amount is given.
  if (!total || *total < 1) return QStringLiteral("已下载 ") + received;
  return received + " / " + AppUpdateController::_formatBytes(*total);
}

QWidget* AppUpdatePanels::versionCard(const QString& heading, const QString& version, qint64 build, bool highlighted) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("updateVersionCard"));
  // The selector names the frame, so the labels inside do not get the background and rounding.
  card->setStyleSheet(QStringLiteral("#updateVersionCard { background: %1; border-radius: 12px; }")
                          .arg(highlighted ? QStringLiteral("rgba(47,128,237,0.14)") : QStringLiteral("palette(alternate-base)")));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(textLabel(heading, 0.9));
  QLabel* versionLabel = textLabel(versionText(version), _compact ? 1.1 : 1.3, true);
  versionLabel->setWordWrap(false);
  // An explicit minimum replaces the one the unwrapped text would demand, so a long version is cut
  // off instead of pushing the card wider.
  versionLabel->setMinimumWidth(1);
  layout->addWidget(versionLabel);
  layout->addWidget(textLabel(QStringLiteral("Build %1").arg(build), 0.9));
  return card;
}

QWidget* AppUpdatePanels::releaseNotes(const AppUpdateInfo& info) {
  auto* notes = new QWidget;
  auto* layout = new QVBoxLayout(notes);
  layout->setContentsMargins(10, 8, 10, 8);
  // Without notes a general line stands in, so the box is not empty.
  const QStringList texts = info.releaseNotes.isEmpty() ? QStringList{QStringLiteral("修复已知问题，提升使用稳定性。")}
                                                        : info.releaseNotes;
  for (const QString& note : texts) layout->addWidget(textLabel(QStringLiteral("• ") + note));
  // Takes up spare height so that a few notes stay at the top.
  layout->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("releaseNotes"));
  scroll->setWidget(notes);
  // Lets the notes follow the viewport's width, so long lines wrap rather than run off to the
  // side.
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(_compact ? 78 : 119);
  scroll->setFrameShape(QFrame::StyledPanel);
  return scroll;
}

// A forced update comes first. Otherwise the text follows autoPrompted, the same condition under
// which buildAvailable adds the button this hint mentions, so both have to change together.
QWidget* AppUpdatePanels::hintBox(const AppUpdateInfo& info) {
  if (info.isForceUpdate) {
    return textLabel(QStringLiteral("⚠ 该版本为强制更新，升级完成前不能继续使用旧版本。"), 0.95, false, kErrorColor);
  }
  return textLabel(_controller.autoPrompted.value() ? QStringLiteral("如果暂时不想升级，可以选择“不再提示该版本”。")
                                                    : QStringLiteral("这是手动检查到的新版本，可直接升级或稍后再处理。"),
                   0.95);
}

// A forced update gets neither the close button nor the ignore button, which leaves the upgrade as
// the only action on the card. The info is read while building and not kept by any handler.
void AppUpdatePanels::buildAvailable(QFrame& card, const AppUpdateInfo& info) {
  QBoxLayout* layout = column(card);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->addWidget(title(info.isForceUpdate ? QStringLiteral("需要升级后继续使用") : QStringLiteral("发现新版本")));
  titles->addWidget(textLabel(info.isForceUpdate ? QStringLiteral("当前版本已不再兼容最新服务，请完成升级。")
                                                 : QStringLiteral("新版本已准备好，建议升级后获得更稳定的体验。"),
                              0.9));
  header->addWidget(textLabel(QStringLiteral("⇪"), 2.0, true), 0, Qt::AlignTop);
  header->addLayout(titles, 1);
  if (!info.isForceUpdate) {
    auto* close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("updateCloseButton"));
    close->setFlat(true);
    close->setFixedSize(32, 32);
    QObject::connect(close, &QPushButton::clicked, close, [&controller = _controller] { controller.dismissUpdateDialog(); });
    header->addWidget(close, 0, Qt::AlignTop);
  }
  layout->addLayout(header);
  auto* versions = new QHBoxLayout;
  versions->addWidget(versionCard(QStringLiteral("当前版本"), _controller.currentVersion.value(),
                                  _controller.buildNumber.value(), false), 1);
  // Both cards have stretch 1 and the arrow none, so the cards divide the width it leaves.
  versions->addWidget(textLabel(QStringLiteral("→"), 1.4, true));
  versions->addWidget(versionCard(QStringLiteral("升级版本"), info.latestVersion, info.latestBuildNumber, true), 1);
  layout->addLayout(versions);
  layout->addWidget(textLabel(QStringLiteral("版本改进"), 1.0, true));
  layout->addWidget(releaseNotes(info));
  layout->addWidget(hintBox(info));
  // The dialog stays on this panel while an update is known, so an error that comes on top has to
  // appear here rather than in the error panel.
  if (!_controller.errorText.value().isEmpty()) {
    layout->addWidget(textLabel(_controller.errorText.value(), 0.95, false, kErrorColor));
  }
  std::vector<QWidget*> buttons;
  if (_controller.autoPrompted.value() && !info.isForceUpdate) {
    // The handlers that start a coroutine hold a share of the controller; shared_from_this needs
    // it to be owned by a shared_ptr, as it is in the dialog.
    buttons.push_back(plainButton(QStringLiteral("不再提示该版本"), [controller = _controller.shared_from_this()] {
      run(controller->ignoreCurrentVersionAsync(), "ignoring the update");
    }));
  }
  buttons.push_back(filledButton(QStringLiteral("立即升级"), [controller = _controller.shared_from_this()] {
    run(controller->downloadAndInstallUpdateAsync(), "the update download");
  }));
  layout->addWidget(buttonRow(std::move(buttons)));
}

void AppUpdatePanels::buildError(QFrame& card) {
  QBoxLayout* layout = column(card);
  layout->addWidget(title(QStringLiteral("检查更新")));
  auto* mark = textLabel(QStringLiteral("!"), 2.0, true, kErrorColor);
  mark->setAlignment(Qt::AlignCenter);
  mark->setFixedSize(56, 56);
  // This replaces the sheet set by textLabel, hence the colour again. A radius of 28, half of 56,
  // makes the mark a circle.
  mark->setStyleSheet(QStringLiteral("color: %1; background: rgba(217,48,37,0.12); border-radius: 28px;").arg(kErrorColor));
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  QLabel* text = textLabel(_controller.errorText.value());
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addWidget(buttonRow(
      {plainButton(QStringLiteral("关闭"), [&controller = _controller] { controller.dismissUpdateDialog(); }),
       filledButton(QStringLiteral("重试"), [controller = _controller.shared_from_this()] {
         run(controller->checkUpdateAsync(), "the update check");
       })}));
}

void AppUpdatePanels::buildLatest(QFrame& card) {
  QBoxLayout* layout = column(card);
  layout->addWidget(title(QStringLiteral("检查更新")));
  auto* mark = textLabel(QStringLiteral("✓"), 2.0, true);
  mark->setAlignment(Qt::AlignCenter);
  mark->setFixedSize(56, 56);
  mark->setStyleSheet(QStringLiteral("color: white; background: #2E9B5F; border-radius: 28px;"));
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  // The first line is recognised by its text and set larger and bold, so its wording has to be
  // changed in all three places at once.
  for (const QString& line : {QStringLiteral("已是最新版本"),
                              QStringLiteral("当前版本： v") + _controller.currentVersion.value(),
                              QStringLiteral("你正在使用最新版本，无需升级。")}) {
    QLabel* label = textLabel(line, line == QStringLiteral("已是最新版本") ? 1.15 : 0.95, line == QStringLiteral("已是最新版本"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  layout->addWidget(filledButton(QStringLiteral("知道了"), [&controller = _controller] { controller.dismissUpdateDialog(); }, 161),
                    0, _compact ? Qt::Alignment() : Qt::AlignHCenter);
}
