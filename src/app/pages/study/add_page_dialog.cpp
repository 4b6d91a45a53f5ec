/*
 * Lets the user pick a position and a kind of page, and returns both as one request. The position
 * segments only update _position, whereas a tile or an enabled row reads the position at the
 * moment of the click, passes a request to choose() and so closes the dialog. askAsync() awaits
 * that answer and lets the event loop turn once before handing it on. Colours are taken from the
 * dialog's palette while the widgets are built, so the theme has to be applied first.
 */
#include "pages/study/add_page_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/study_detail_icon.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QCoroTimer>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The outer size of a tile, border included; _tile() fits the preview into it less 8 pixels each
// way, which is 86 by 124.
constexpr QSize tileFrame(94, 132);

// A page with a folded corner.
void fileIcon(QPainter& painter) {
  painter.drawPolyline(QPolygonF({{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}}));
}

// A framed landscape.
void pictureIcon(QPainter& painter) {
  painter.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
  painter.drawPolyline(QPolygonF({{5, 17}, {10, 11}, {14, 15}, {16, 13}, {20, 17}}));
  painter.drawEllipse(QPointF(16, 9), 1.5, 1.5);
}

void cameraIcon(QPainter& painter) {
  painter.drawPolyline(QPolygonF({{3, 8}, {7, 8}, {9, 5}, {15, 5}, {17, 8}, {21, 8}, {21, 19}, {3, 19}, {3, 8}}));
  painter.drawEllipse(QPointF(12, 13), 3.5, 3.5);
}

}  // namespace

AddPageDialog::AddPageDialog(QWidget* parent, const QImage& templateImage) : QDialog(parent) {
  setObjectName(QStringLiteral("add_page_dialog"));
  // A window of its own: the pane's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDark(parent->palette()));
  setWindowTitle(QStringLiteral("添加页面"));
  setMaximumWidth(maxWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(18, 16, 18, 12);
  column->setSpacing(14);
  auto* title = new QLabel(QStringLiteral("添加页面"), content);
  // The colour is written into the style sheet as a fixed value, so a later palette change would
  // not reach this title.
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(palette().color(QPalette::WindowText).name()));
  column->addWidget(title);
  // The helpers create their widgets with the dialog as parent; adding them to this column moves
  // them under the scrolled content.
  column->addWidget(_positionBar());
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(18);
  tiles->addStretch();
  tiles->addWidget(_tile(QStringLiteral("add_page_current_template"), QStringLiteral("当前模板"), templateImage, true));
  tiles->addWidget(_tile(QStringLiteral("add_page_blank_template"), QStringLiteral("空白模板"), {}, false));
  tiles->addStretch();
  column->addLayout(tiles);
  column->addWidget(_actionRow(QStringLiteral("add_page_import_file"), fileIcon, QStringLiteral("导入文件"),
                               [this] { choose({.position = _position, .importPdf = true}); }));
  // The false is a set value, not a missing one: the flow takes a request with pictureFromCamera
  // present as a picture request, and the value then tells the camera from a file.
  column->addWidget(_actionRow(QStringLiteral("add_page_import_picture"), pictureIcon, QStringLiteral("导入图片"),
                               [this] { choose({.position = _position, .pictureFromCamera = false}); }));
  // The camera is not offered on this platform.
  column->addWidget(_actionRow(QStringLiteral("add_page_camera"), cameraIcon, QStringLiteral("拍照"), {}));
  scroll->setWidget(content);
  // The height follows the content's size hint; if the window ends up lower than that, the scroll
  // area takes up the difference.
  resize(maxWidth, content->sizeHint().height());
  // The segments have no style of their own until this call, which needs the map that
  // _positionBar() has filled.
  _refreshPositionBar();
}

QWidget* AddPageDialog::_positionBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("add_page_position_bar"));
  bar->setFixedHeight(36);
  bar->setStyleSheet(QStringLiteral("#add_page_position_bar { background: rgba(127,127,127,0.14); border-radius: 9px; }"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(0);
  for (const AddPagePosition position : {AddPagePosition::before, AddPagePosition::after, AddPagePosition::end}) {
    auto* segment = new QPushButton(addPagePositionLabel(position), bar);
    segment->setObjectName(QStringLiteral("add_page_position_%1").arg(int(position)));
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(segment, &QPushButton::clicked, this, [this, position] { setPosition(position); });
    row->addWidget(segment, 1);
    // Kept by position so that _refreshPositionBar() can find the segment to highlight; the
    // buttons themselves belong to the bar.
    _segments[position] = segment;
  }
  return bar;
}

void AddPageDialog::setPosition(AddPagePosition position) {
  _position = position;
  _refreshPositionBar();
}

void AddPageDialog::_refreshPositionBar() {
  const bool dark = AppTheme::isDark(palette());
  // Restyles all segments, not just the new one, because the segment selected before has to lose
  // its highlight as well.
  for (const auto& [position, segment] : _segments) {
    const bool selected = position == _position;
    segment->setStyleSheet(
        selected ? QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 500; border: none; "
                                  "border-radius: 7px; }")
                       .arg(dark ? "#3A3D42" : "#FFFFFF", dark ? "#F2F2F2" : "#202124")
                 : QStringLiteral("QPushButton { background: transparent; color: %1; border: none; }")
                       .arg(dark ? "#8E9196" : "#8A8F98"));
  }
}

// The flag current decides both the thicker blue border and the useCurrentTemplate value of the
// request. A null image leaves the white frame empty, as for the blank template.
QWidget* AddPageDialog::_tile(const QString& objectName, const QString& label, const QImage& image, bool current) {
  auto* tile = new QWidget(this);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* frame = new QToolButton(tile);
  frame->setObjectName(objectName);
  frame->setFixedSize(tileFrame);
  frame->setStyleSheet(current ? QStringLiteral("QToolButton { background: white; border: 2px solid #0092F3; border-radius: 6px; }")
                               : QStringLiteral("QToolButton { background: white; border: 1px solid #C8CCD2; border-radius: 6px; }"));
  if (!image.isNull()) {
    const QSize inside = tileFrame - QSize(8, 8);
    // The icon is shown at the fitted size but drawn from a pixmap twice as large, which keeps it
    // sharp on a high-density display. An image of 860 by 1000 is shown at 86 by 100 and stored at
    // 172 by 200.
    frame->setIconSize(image.size().scaled(inside, Qt::KeepAspectRatio));
    frame->setIcon(QIcon(QPixmap::fromImage(image.scaled(inside * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  }
  // The kind of tile is fixed here, but _position is read through this on the click, so a position
  // picked after the tile was built still counts.
  connect(frame, &QToolButton::clicked, this,
          [this, current] { choose({.useCurrentTemplate = current, .position = _position}); });
  auto* caption = new QLabel(label, tile);
  caption->setAlignment(Qt::AlignCenter);
  column->addWidget(frame);
  column->addWidget(caption);
  return tile;
}

QWidget* AddPageDialog::_actionRow(const QString& objectName, ActionIcon icon, const QString& label,
                                   std::function<void()> action) {
  auto* row = new QPushButton(QStringLiteral(" ") + label, this);
  row->setObjectName(objectName);
  row->setEnabled(bool(action));
  QColor color = palette().color(QPalette::WindowText);
  // The icon is painted in a given colour and the style sheet's disabled rule covers only the
  // text, so the icon of a disabled row is faded here.
  if (!action) color.setAlphaF(0.35);
  row->setIcon(drawnLineIcon(color, 20, icon));
  row->setIconSize(QSize(20, 20));
  row->setFlat(true);
  row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 4px; border: none; color: %1; }"
                                    "QPushButton:disabled { color: #A0A4AA; }")
                         .arg(palette().color(QPalette::WindowText).name()));
  // Moving the action empties it, so this has to come after the checks above that decide how the
  // row looks.
  if (action) connect(row, &QPushButton::clicked, this, std::move(action));
  return row;
}

void AddPageDialog::choose(AddPageRequest request) {
  // Stored before accept(), because code that resumes on the closing signal reads answer().
  // Closing in another way leaves it empty, which means no request.
  _answer = request;
  accept();
}

QCoro::Task<std::optional<AddPageRequest>> AddPageDialog::askAsync(AddPageDialog* dialog) {
  // The dialog must not be used after this line; the rest of the coroutine works with the answer
  // alone.
  const auto answer = co_await awaitDialogAnswerAsync(dialog, &AddPageDialog::answer);
  // A turn of the event loop deletes the dialog before the answer opens the
  // next window, which would otherwise take it, as the active window, for
  // its parent and go with it.
  QTimer turn;
  turn.setSingleShot(true);
  turn.start(0);
  co_await qCoro(turn).waitForTimeout();
  co_return answer;
}
