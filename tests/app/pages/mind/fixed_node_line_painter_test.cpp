#include "pages/mind/fixed_node_line_painter.h"

#include "models/node_tree.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

namespace fixed_node_line_painter_test {

// A root with three children of two children each: level, rising and
// falling connectors.
class FixedNodeLinePainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = add(nullptr, "r", 40);
    for (int i = 0; i < 3; ++i) {
      auto child = add(root, QStringLiteral("c%1").arg(i), 20 + 10 * i);
      for (int j = 0; j < 2; ++j) add(child, QStringLiteral("g%1%2").arg(i).arg(j), 15);
    }
    NodeTree(root, 10, 60).reposite();
  }

  std::shared_ptr<MindNode> add(const std::shared_ptr<MindNode>& parent, const QString& id, double height) {
    auto node = std::make_shared<MindNode>();
    node->record.id = id;
    node->record.width = 30;
    node->height = height;
    if (parent) parent->addChild(parent, node, qint64(parent->children.size()));
    nodes[id] = node;
    return node;
  }

  // The connectors as the painter draws them, or every one of them.
  QImage paint(double dpr, const QTransform& view, bool culled) const {
    QImage image(QSize(90, 70) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setTransform(view);
    if (culled) {
      FixedNodeLinePainter(nodes).paint(canvas);
    } else {
      const double far = std::numeric_limits<double>::max() / 4;
      for (const auto& [id, node] : nodes) FixedNodeLinePainter::strokeConnector(canvas, *node, QRectF(-far, -far, 2 * far, 2 * far));
    }
    return image;
  }

  MindMapController::NodeMap nodes;
};

// The image's edges sweep across the map a fraction of a pixel at a time,
// so connectors end just inside, just outside and on every edge.
TEST_F(FixedNodeLinePainterTest, PassingOverConnectorsOutsideTheImageChangesNoPixel) {
  for (const double dpr : {1.0, 2.0}) {
    for (const double scale : {0.5, 1.0, 3.0}) {
      for (double shift = -60; shift <= 60; shift += 4.75) {
        const QTransform view = QTransform::fromTranslate(shift, shift * 0.6 - 30).scale(scale, scale);
        EXPECT_EQ(paint(dpr, view, true), paint(dpr, view, false))
            << "DPR " << dpr << ", scale " << scale << ", shift " << shift;
      }
    }
  }
}

TEST_F(FixedNodeLinePainterTest, TheMarkableAreaIsTheImageGrownByThePenAndTwoPixels) {
  QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&image);
  canvas.setTransform(QTransform::fromTranslate(10, 0).scale(2, 2));
  EXPECT_EQ(FixedNodeLinePainter::markableArea(canvas), QRectF(-5, 0, 50, 40).adjusted(-2, -2, 2, 2));
  canvas.setClipRect(QRectF(0, 0, 10, 10));
  EXPECT_EQ(FixedNodeLinePainter::markableArea(canvas), QRectF(0, 0, 10, 10).adjusted(-2, -2, 2, 2));
}

TEST_F(FixedNodeLinePainterTest, OnlyConnectorsMeetingTheImageAreStroked) {
  struct Case {
    const char* view;
    QTransform transform;
    int stroked;
  };
  const std::vector<Case> cases{
      {"the whole map", QTransform::fromScale(0.3, 0.3), 9},
      {"past its right", QTransform::fromTranslate(-1000, 0), 0},
      {"above it", QTransform::fromTranslate(0, 1000), 0},
  };
  for (const Case& c : cases) {
    QImage image(90, 70, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&image);
    canvas.setTransform(c.transform);
    const QRectF area = FixedNodeLinePainter::markableArea(canvas);
    int stroked = 0;
    for (const auto& [id, node] : nodes) stroked += FixedNodeLinePainter::strokeConnector(canvas, *node, area);
    EXPECT_EQ(stroked, c.stroked) << c.view;
  }
}

}  // namespace fixed_node_line_painter_test
