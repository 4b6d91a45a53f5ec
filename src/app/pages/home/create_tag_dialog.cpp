/*
 * Lets the user name a tag and pick its colour under a live preview, then has the library create
 * it. The palette copy, the chosen index and the name field are the shared state: the preview and
 * the swatches read them while painting, and _refresh asks for a repaint after a change.
 * createAsync shows the dialog and awaits its answer, while confirmAsync puts the tag into a
 * shared slot. The slot has to be filled before the dialog closes, since createAsync reads it once
 * the answer arrives.
 */
#include "pages/home/create_tag_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include "controllers/study_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/tag_badge.h"
#include "toolkit/async/detach.h"
#include "widgets/messager.h"

namespace {

constexpr int kMaxWidth = 680;
constexpr int kMaxHeight = 430;
constexpr int kPreviewDiameter = 160;
constexpr int kPreviewSquare = 56;
constexpr int kSwatchDiameter = 28;

// A widget that paints itself through a function and reports taps.
class PaintedWidget : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  PaintedWidget(QSize size, Paint paint, std::function<void()> onTap = {})
      : _paint(std::move(paint)), _onTap(std::move(onTap)) {
    setFixedSize(size);
    if (_onTap) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint(painter, QRectF(rect()));
  }
  // A tap counts only if the button is released inside the widget, so sliding off before letting
  // go cancels it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_onTap && rect().contains(event->position().toPoint())) _onTap();
  }

 private:
  Paint _paint;
  std::function<void()> _onTap;
};

}  // namespace

// The palette is a copy taken at construction, which tapColorAsync keeps in step with the library.
CreateTagDialog::CreateTagDialog(std::shared_ptr<StudyController> library, PickColor pickColor)
    : HomeDialog(QStringLiteral("新建标签"), true, kMaxWidth),
      _library(std::move(library)),
      _pickColor(std::move(pickColor)),
      _palette(_library->tagColorPalette()),
      _result(std::make_shared<std::optional<StudyTagDefinition>>()) {
  card()->setMaximumHeight(kMaxHeight);
  setHeaderActions(HomeDesign::textButton(QStringLiteral("取消")), [this] { close(std::nullopt); },
                   HomeDesign::textButton(QStringLiteral("创建")),
                   [this] { tk::detach(confirmAsync(), QStringLiteral("creating a tag")); });

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  _name = field(QStringLiteral("请输入标题"));
  _name->setMaxLength(maxNameLength);
  // Colour and name are read at paint time, so update() is enough to bring the preview up to date.
  // The 56 pixel square starts at 80 - 28 = 52 in the 160 pixel circle.
  _preview = new PaintedWidget(QSize(kPreviewDiameter, kPreviewDiameter), [this](QPainter& painter, const QRectF& box) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(chosenColor()));
    painter.drawEllipse(box);
    const QRectF square(box.center() - QPointF(kPreviewSquare / 2.0, kPreviewSquare / 2.0),
                        QSizeF(kPreviewSquare, kPreviewSquare));
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawRoundedRect(square, 14, 14);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x42, 0x42, 0x42));
    painter.drawText(square, Qt::AlignCenter, TagBadge::initialOf(_name->text().trimmed()));
  });
  column->addWidget(_preview, 0, Qt::AlignHCenter);

  auto* swatches = new QHBoxLayout;
  swatches->setSpacing(14);
  swatches->addStretch();
  for (int index = 0; index < int(_swatches.size()); ++index) {
    // The widget is 34 pixels wide to leave room for the selection ring. The colour circle is
    // inset by 3 and so 28 wide; the 2 pixel ring runs along an inset of 1 and covers 0 to 2,
    // which leaves a gap of 1 pixel between them.
    auto* swatch = new PaintedWidget(
        QSize(kSwatchDiameter + 6, kSwatchDiameter + 6),
        [this, index](QPainter& painter, const QRectF& box) {
          const QRectF circle = box.adjusted(3, 3, -3, -3);
          painter.setPen(Qt::NoPen);
          painter.setBrush(QColor::fromRgba(_palette[size_t(index)]));
          painter.drawEllipse(circle);
          if (index != _chosen) return;
          painter.setBrush(Qt::NoBrush);
          painter.setPen(QPen(QColor::fromRgba(HomeDesign::homeAccent), 2));
          painter.drawEllipse(box.adjusted(1, 1, -1, -1));
          HomeIcon::paint(painter, circle.adjusted(6, 6, -6, -6), HomeIcon::check, QColor(0x30, 0x30, 0x30));
        },
        [this, index] { tk::detach(tapColorAsync(index), QStringLiteral("choosing a tag colour")); });
    swatch->setObjectName(QStringLiteral("tag_palette_%1").arg(index));
    _swatches[size_t(index)] = swatch;
    swatches->addWidget(swatch);
  }
  swatches->addStretch();
  column->addLayout(swatches);
  _counter = new QLabel;
  _counter->setAlignment(Qt::AlignRight);
  _counter->setStyleSheet(QStringLiteral("color: #9AA1AB; font-size: 12px;"));
  column->addWidget(_counter);
  column->addWidget(_name);
  connect(_name, &QLineEdit::textChanged, this, [this] { _refresh(); });

  // The card's height is capped, so the content scrolls when it does not fit; being resizable, it
  // still follows the width of the card.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  body()->addWidget(scroll);
  // Has to come last, as it uses the counter, the preview and all the swatches.
  _refresh();
}

QCoro::Task<std::optional<StudyTagDefinition>> CreateTagDialog::createAsync(std::shared_ptr<StudyController> library,
                                                                          PickColor pickColor) {
  auto* dialog = new CreateTagDialog(std::move(library), std::move(pickColor));
  // Taken before the await, because the dialog may already be deleted when the answer arrives.
  const auto result = dialog->_result;
  if (!co_await dialog->showAsync()) co_return std::nullopt;
  co_return *result;
}

// Both size() and the field's maximum length count UTF-16 units, so the two agree; a character
// outside the basic plane, such as most emoji, counts as 2.
QString CreateTagDialog::counterText() const {
  return QStringLiteral("%1/%2").arg(_name->text().size()).arg(maxNameLength);
}

// The first tap on a colour selects it, and a tap on the selected one opens the picker to replace
// it. With index 2 chosen at the start, a tap on 4 only selects 4, and a second tap on 4 opens the
// picker with that colour.
QCoro::Task<void> CreateTagDialog::tapColorAsync(int index) {
  if (index != _chosen) {
    _chosen = index;
    _refresh();
    co_return;
  }
  QPointer<CreateTagDialog> self(this);
  const auto library = _library;
  const auto picked = co_await _pickColor(_palette[size_t(index)]);
  if (!picked) co_return;
  // The test of self comes first, so a dialog closed during the picking leaves the library's
  // palette as it was.
  const bool saved = self && co_await library->replaceTagColorPaletteColorAsync(*picked, index);
  if (!saved || !self) {
    Messager::warn(QStringLiteral("颜色更新失败"));
    co_return;
  }
  // The local copy changes only after the library has accepted the colour, so the swatches do not
  // show one that was not saved.
  _palette[size_t(index)] = *picked;
  _chosen = index;
  _refresh();
}

QCoro::Task<void> CreateTagDialog::confirmAsync() {
  QPointer<CreateTagDialog> self(this);
  // A shared copy of the slot, so that writing the tag after the await does not touch a dialog
  // that may be gone.
  const auto result = _result;
  const auto created = co_await _library->createTagDefinitionAsync(chosenColor(), _name->text());
  if (!created) {
    Messager::warn(QStringLiteral("请输入标签名称"));
    co_return;
  }
  *result = created;
  // The text is only a marker: createAsync tests whether there is an answer at all and takes the
  // tag from the slot.
  if (self) close(QStringLiteral("created"));
}

void CreateTagDialog::_refresh() {
  _counter->setText(counterText());
  _preview->update();
  for (QWidget* swatch : _swatches) swatch->update();
}
