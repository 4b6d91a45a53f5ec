/*
 * Offers the pen cursor styles in a sheet and stores the chosen one through the settings
 * controller. Each option carries the style's name as its key, which comes back from the sheet and
 * is turned into a style again. The coroutine waits twice, for the choice and for the save, and
 * checks after each wait that the context widget still exists.
 */
#include "pages/settings/pen_cursor_picker.h"

#include "controllers/settings_controller.h"
#include "pages/home/home_icon.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_sheet.h"
#include "toolkit/async/error_router.h"
#include "utils/pdf_tool_cursor.h"
#include "widgets/messager.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>

namespace {

constexpr int kPictureSize = 28;

// The pencil is shown by its real cursor image scaled to fit; the other styles have a glyph drawn
// 24 pixels wide, centred in the 28 pixel label.
QLabel* penCursorPicture(PenCursorStyle style) {
  auto* picture = new QLabel;
  picture->setFixedSize(kPictureSize, kPictureSize);
  picture->setAlignment(Qt::AlignCenter);
  if (style == PenCursorStyle::pencil) {
    picture->setPixmap(pencilCursor().pixmap().scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
  } else {
    const char32_t glyph = style == PenCursorStyle::system ? SettingsIcon::callMade : SettingsIcon::add;
    picture->setPixmap(HomeIcon::icon(glyph, kPictureSize - 4, QColor::fromRgba(SettingsPalette::accentBlue))
                           .pixmap(kPictureSize - 4));
  }
  return picture;
}

}  // namespace

QCoro::Task<> showPenCursorPickerAsync(QWidget* context, std::shared_ptr<SettingsController> controller) {
  QPointer<QWidget> mounted(context);
  std::vector<SettingsSheetOption> options;
  for (const PenCursorStyle style : {PenCursorStyle::pencil, PenCursorStyle::system, PenCursorStyle::crosshair}) {
    options.push_back({style.name(), style.label(), QString(), controller->penCursorStyle.value() == style,
                       penCursorPicture(style)});
  }
  const std::optional<QString> key = co_await showSettingsSheetAsync(QStringLiteral("笔类工具光标"), std::move(options));
  // No key means that nothing was chosen, so the stored style stays.
  if (!key || !mounted) co_return;
  std::exception_ptr failure;
  try {
    co_await controller->setPenCursorStyleAsync(PenCursorStyle::fromStorageValue(*key));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  qWarning().noquote() << QStringLiteral("保存笔类光标失败：") + tk::ErrorRouter::describe(failure);
  // The log line above is written even when the widget is gone; only the message depends on it.
  if (mounted) Messager::error(QStringLiteral("保存笔类光标失败，请重试"));
}
