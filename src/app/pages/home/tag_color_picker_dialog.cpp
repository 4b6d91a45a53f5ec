#include "pages/home/tag_color_picker_dialog.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QPushButton>

#include "pages/home/home_design.h"

namespace {

constexpr int kDialogWidth = 360;

}  // namespace

TagColorPickerDialog::TagColorPickerDialog(QRgb color)
    : HomeDialog(QStringLiteral("选择标签颜色"), true, kDialogWidth + 48),
      _picker(new QColorDialog),
      _current(std::make_shared<QRgb>(color)) {
  _picker->setObjectName(QStringLiteral("tag_color_picker"));
  _picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  _picker->setWindowFlags(Qt::Widget);
  _picker->setCurrentColor(QColor::fromRgb(color));
  connect(_picker, &QColorDialog::currentColorChanged, this,
          [current = _current](const QColor& picked) { *current = picked.rgb(); });
  body()->addWidget(_picker);
  addAction(HomeDesign::outlineButton(QStringLiteral("取消")), [this] { close(std::nullopt); });
  addAction(HomeDesign::primaryButton(QStringLiteral("确定")), [this] { close(QStringLiteral("ok")); });
}

QCoro::Task<std::optional<QRgb>> TagColorPickerDialog::pickAsync(QRgb color) {
  auto* dialog = new TagColorPickerDialog(color);
  const std::shared_ptr<QRgb> current = dialog->_current;
  if (!co_await dialog->showAsync()) co_return std::nullopt;
  co_return *current;
}
