#include "pages/study/floating_tool_bar.h"

#include "pages/study/tool_bar_helper.h"
#include "utils/triangle_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace {

// Room around the bar for its outline.
constexpr int outlineMargin = 2;

}  // namespace

FloatingToolBar::FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                                 std::function<void(const QString& label)> onTap)
    : FloatingToolBar(context, labels, target, std::move(onTap), Geometry{}) {}

FloatingToolBar::FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                                 std::function<void(const QString& label)> onTap, Geometry geometry)
    : QWidget(context.window()), _labels(labels), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("floatingToolBar"));
  std::vector<double> widths;
  for (const QString& label : labels) widths.push_back(ToolBarHelper::estimateToolBarTextButtonWidth(label));
  const QSizeF size(ToolBarHelper::estimateToolBarWidth(widths), geometry.height);
  const QRectF screen = ToolBarHelper::screenOf(context);
  const ToolBarHelper::Placement placement = geometry.place ? geometry.place(screen, target, size)
                                                            : ToolBarHelper::calculateToolBarPos(screen, target, size);
  _arrowUp = placement.arrowUp;
  const QPoint windowOrigin = context.window()->mapToGlobal(QPoint(0, 0));
  const QRect bar(QPointF(placement.barTopLeft - QPointF(windowOrigin)).toPoint(), size.toSize());
  const QRect arrow(QPointF(placement.arrowTopLeft - QPointF(windowOrigin)).toPoint(),
                    QSize(int(ToolBarHelper::arrowWidth), int(ToolBarHelper::arrowHeight)));
  const QRect all = bar.united(arrow).adjusted(-outlineMargin, -outlineMargin, outlineMargin, outlineMargin);
  setGeometry(all);
  _bar = bar;
  _arrow = arrow;

  auto* row = new QWidget(this);
  row->setGeometry(bar.translated(-all.topLeft()));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int index = 0; index < labels.size(); ++index) {
    if (index > 0) layout->addWidget(ToolBarHelper::buildVerticalDivider(context));
    const QString label = labels[index];
    layout->addWidget(ToolBarHelper::buildToolBarButton(label, context, index == labels.size() - 1,
                                                        [this, label] { tap(label); }, index == 0, geometry.height));
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(), QSizeF(bar.size())), ToolBarHelper::cornerRadius, ToolBarHelper::cornerRadius);
  row->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  show();
  raise();
}

void FloatingToolBar::tap(const QString& label) {
  if (_onTap) _onTap(label);
}

void FloatingToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QWidget& context = *this;
  const QRectF bar = QRectF(_bar.translated(-geometry().topLeft())).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(ToolBarHelper::toolbarBorderColor(context), 1));
  painter.setBrush(ToolBarHelper::toolbarBackgroundColor(context));
  painter.drawRoundedRect(bar, ToolBarHelper::cornerRadius, ToolBarHelper::cornerRadius);
  const QPoint arrowAt = _arrow.topLeft() - geometry().topLeft();
  painter.translate(arrowAt);
  TrianglePainter(ToolBarHelper::toolbarBackgroundColor(context), _arrowUp ? ArrowSide::up : ArrowSide::down,
                  ToolBarHelper::toolbarArrowBorderColor(context), 1)
      .paint(painter, QSizeF(_arrow.size()));
}
