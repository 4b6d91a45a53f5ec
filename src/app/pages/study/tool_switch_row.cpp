#include "pages/study/tool_switch_row.h"

#include "pages/study/tool_bar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// A switch drawn at 0.72 of its usual 52 x 32.
class SmallSwitch : public QAbstractButton {
 public:
  explicit SmallSwitch(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("tool_switch"));
    setCheckable(true);
    setFixedSize(38, 23);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? ToolBarHelper::toolSettingAccentColor(*this) : QColor::fromRgba(0xFFD8CCBF));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  }
};

}  // namespace

ToolSwitchRow::ToolSwitchRow(const QIcon& icon, const QString& label, std::function<void(bool)> onChanged,
                             std::function<bool()> value, QWidget* parent)
    : QWidget(parent), _value(std::move(value)) {
  setObjectName(QStringLiteral("tool_switch_row"));
  setFixedHeight(32);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* picture = new QLabel(this);
  picture->setPixmap(icon.pixmap(18, 18));
  row->addWidget(picture);
  row->addWidget(new QLabel(label, this), 1);
  _switch = new SmallSwitch(this);
  row->addWidget(_switch);
  // A click toggles the shown state first; the value then follows the
  // controller, which may keep it.
  connect(_switch, &QAbstractButton::clicked, this, [this, onChanged = std::move(onChanged)](bool checked) {
    onChanged(checked);
    refresh();
  });
  refresh();
}

void ToolSwitchRow::refresh() { _switch->setChecked(_value()); }
