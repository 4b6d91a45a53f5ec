#include "pages/mind/fixed_node_line_painter.h"

#include "models/node_tree.h"
#include "utils/mind_map_render_helper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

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

  // The connectors as the painter draws them, or every one of them whole
  // as the elbow path.
  QImage paint(double dpr, const QTransform& view, bool culled) const {
    QImage image(QSize(90, 70) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setTransform(view);
    if (culled) {
      FixedNodeLinePainter(nodes).paint(canvas);
      return image;
    }
    canvas.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), FixedNodeLinePainter::penWidth));
    for (const auto& [id, node] : nodes) {
      if (const auto parent = node->parent.lock()) {
        canvas.drawPath(MindMapRenderHelper::createConnectionPath(node->rect(), parent->rect(),
                                                                  FixedNodeLinePainter::startOffset));
      }
    }
    return image;
  }

  // The image's edges sweep across the map a fraction of a pixel at a
  // time, so connectors end just inside, just outside and on every edge.
  void expectCulledLikeWhole(const std::vector<double>& scales, double from, double to, double step) const {
    for (const double dpr : {1.0, 2.0}) {
      for (const double scale : scales) {
        for (double shift = from; shift <= to; shift += step) {
          const QTransform view = QTransform::fromTranslate(shift, shift * 0.6 - 30).scale(scale, scale);
          EXPECT_EQ(paint(dpr, view, true), paint(dpr, view, false))
              << "DPR " << dpr << ", scale " << scale << ", shift " << shift;
        }
      }
    }
  }

  MindMapController::NodeMap nodes;
};

TEST_F(FixedNodeLinePainterTest, PassingOverConnectorsOutsideTheImageChangesNoPixel) {
  expectCulledLikeWhole({0.5, 1.0, 3.0}, -60, 60, 4.75);
}

// A root with forty children: its connectors run down and up far past the
// image, which draws only their part inside it, with the pen thinner and
// thicker than a pixel.
TEST_F(FixedNodeLinePainterTest, ConnectorsReachingFarPastTheImageShowTheSamePixels) {
  const auto root = nodes.at("r");
  for (int i = 0; i < 40; ++i) add(root, QStringLiteral("far%1").arg(i), 12 + i % 3 * 7);
  NodeTree(root, 10, 60).reposite();
  expectCulledLikeWhole({0.3, 2.834645669291339, 6.0}, -400, 100, 23.5);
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
