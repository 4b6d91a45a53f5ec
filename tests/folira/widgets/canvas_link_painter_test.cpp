// The link layer: lazy loading, taps held until the links are there, hit
// rules, the cursor and the highlights.
#include "folira/widgets/canvas_link_painter.h"

#include "folira/widgets/support/counting_pdf_page.h"
#include "support/eventually.h"
#include "support/gate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// A page whose links arrive when the test decides: with `linkGate` set, a load waits until the
// gate opens, and without it the load finishes straight away. `linkLoads` counts loads as they
// start, so one still waiting is included.
class LinkPage : public CountingPdfPage {
 public:
  LinkPage(std::vector<PdfLink> links) : CountingPdfPage(1), links(std::move(links)) {}
  std::vector<PdfLink> links;
  std::shared_ptr<tk::test::Gate> linkGate;
  int linkLoads = 0;
  QCoro::Task<std::vector<PdfLink>> loadLinks() override {
    ++linkLoads;
    // The local copy keeps the gate alive while the coroutine is suspended, even if the test
    // resets `linkGate` meanwhile.
    const auto waiting = linkGate;
    if (waiting) co_await waiting->passed();
    co_return links;
  }
};

PdfLink webLink(const char* url, std::vector<PdfRect> rects) { return {QUrl(url), std::nullopt, std::move(rects)}; }

// Viewer points are PDF points of the one page, beside it (x < 0) nothing.
struct Fixture {
  // The callbacks capture `this`, so a fixture must stay where it was constructed. `params` is
  // handed out by reference, which lets a test swap the link handler later and have the painter
  // see it.
  explicit Fixture(std::vector<PdfLink> links)
      : page(std::make_shared<LinkPage>(std::move(links))),
        painter(std::make_shared<CanvasLinkPainter>(CanvasLinkPainter::Host{
            .params = [this]() -> const PdfViewerParams& { return params; },
            .hitTest = [this](QPointF local) -> std::optional<PdfPageHitTestResult> {
              if (local.x() < 0) return std::nullopt;
              return PdfPageHitTestResult{page, local};
            },
            .scheduleViewerUpdate = [this] { ++updates; },
            .clearAllTextSelections = [this] { ++clears; },
        })) {
    auto handler = std::make_shared<PdfLinkHandlerParams>();
    handler->onLinkTap = [this](const PdfLink& link, PdfPointerDeviceKind kind) {
      tapped.push_back(link);
      kinds.push_back(kind);
    };
    linkParams = handler;
    params.linkHandlerParams = handler;
  }
  void load() {
    painter->_ensureLinksLoaded(page);
    // Lets the event loop run, so that a load without a gate is complete before the test goes on.
    QTest::qWait(0);
  }

  PdfViewerParams params;
  std::shared_ptr<PdfLinkHandlerParams> linkParams;
  std::shared_ptr<LinkPage> page;
  std::shared_ptr<CanvasLinkPainter> painter;
  std::vector<PdfLink> tapped;
  std::vector<PdfPointerDeviceKind> kinds;
  int updates = 0;
  int clears = 0;
};

// Rectangles are left, top, right, bottom with y growing upwards. `first` covers x 100 to 150 and
// 300 to 350, `second` x 140 to 200, so they overlap from 140 to 150.
const PdfLink first = webLink("https://a.example", {{100, 200, 150, 180}, {300, 200, 350, 180}});
const PdfLink second = webLink("https://b.example", {{140, 200, 200, 180}});

TEST(CanvasLinkPainterTest, ATapBeforeTheLinksAreLoadedIsHandledOnceTheyAre) {
  struct Case {
    QPointF point;
    bool onLink;
  };
  for (const Case& c : {Case{{120, 190}, true}, Case{{20, 20}, false}}) {
    Fixture fixture({first});
    fixture.page->linkGate = std::make_shared<tk::test::Gate>();
    // With the gate closed it is not yet known whether the point hits a link, but the tap is
    // already claimed as handled.
    EXPECT_TRUE(fixture.painter->_handleLinkTap(c.point, PdfPointerDeviceKind::stylus));
    EXPECT_TRUE(fixture.tapped.empty());
    fixture.page->linkGate->open();
    // Waiting for either outcome lets a wrong one show up in the checks below instead of as a
    // timeout.
    ASSERT_TRUE(tk::test::eventually([&] { return !fixture.tapped.empty() || fixture.clears > 0; }, "the held tap"));
    EXPECT_EQ(fixture.tapped.size(), c.onLink ? 1u : 0u);
    EXPECT_EQ(fixture.clears, c.onLink ? 0 : 1);
    if (c.onLink) EXPECT_EQ(fixture.kinds.front(), PdfPointerDeviceKind::stylus);
    // The held tap is settled with the links of the load it started; no second load is made.
    EXPECT_EQ(fixture.page->linkLoads, 1);
  }
}

TEST(CanvasLinkPainterTest, TapsHitEdgesEitherRectangleAndTheFirstOfOverlappingLinks) {
  struct Case {
    QPointF point;
    std::optional<QUrl> url;
  };
  const std::vector<Case> cases{
      {{100, 180}, QUrl("https://a.example")},  // corner, edges included
      {{150, 200}, QUrl("https://a.example")},
      {{325, 190}, QUrl("https://a.example")},  // second rectangle
      {{145, 190}, QUrl("https://a.example")},  // both links: the first wins
      {{175, 190}, QUrl("https://b.example")},
      {{99.9, 190}, std::nullopt},
      {{120, 200.1}, std::nullopt},
  };
  Fixture fixture({first, second});
  fixture.load();
  // The finished load asks for a single viewer update.
  EXPECT_EQ(fixture.updates, 1);
  for (const Case& c : cases) {
    const auto link = fixture.painter->_findLinkAtPosition(c.point);
    EXPECT_EQ(link ? link->url : std::nullopt, c.url) << c.point.x() << "," << c.point.y();
  }
}

TEST(CanvasLinkPainterTest, TapsBesideLinksOrPagesClearTheSelection) {
  Fixture fixture({first});
  fixture.load();
  EXPECT_FALSE(fixture.painter->_handleLinkTap({20, 20}, PdfPointerDeviceKind::mouse));
  // With x below 0 the fixture's hit test finds no page, which is a different path from the point
  // on the page but off the link; both clear the selection.
  EXPECT_FALSE(fixture.painter->_handleLinkTap({-5, 20}, PdfPointerDeviceKind::mouse));
  EXPECT_EQ(fixture.clears, 2);
  EXPECT_TRUE(fixture.painter->_handleLinkTap({120, 190}, PdfPointerDeviceKind::mouse));
  EXPECT_EQ(fixture.tapped.size(), 1u);
}

TEST(CanvasLinkPainterTest, TheCursorChangesOnlyBetweenLinkAndNoLink) {
  Fixture fixture({first});
  fixture.load();
  // The result tells whether the cursor changed: true on entering the link, false when moving
  // within it to (125, 195), true again on leaving.
  EXPECT_TRUE(fixture.painter->_handleLinkMouseCursor({120, 190}));
  ASSERT_TRUE(fixture.painter->cursor());
  EXPECT_EQ(fixture.painter->cursor()->shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(fixture.painter->_handleLinkMouseCursor({125, 195}));
  EXPECT_TRUE(fixture.painter->_handleLinkMouseCursor({20, 20}));
  EXPECT_FALSE(fixture.painter->cursor());
}

TEST(CanvasLinkPainterTest, LinksLoadedForAnEarlierLayoutAreDropped) {
  Fixture fixture({first});
  fixture.page->linkGate = std::make_shared<tk::test::Gate>();
  fixture.painter->_ensureLinksLoaded(fixture.page);
  // The reset comes while the load still waits at the gate, so its links arrive for a layout that
  // is gone.
  fixture.painter->resetAll();
  fixture.page->linkGate->open();
  QTest::qWait(20);
  fixture.page->linkGate.reset();
  // No value means the late links were not kept; this call starts the second load.
  EXPECT_FALSE(fixture.painter->_ensureLinksLoaded(fixture.page));
  EXPECT_TRUE(tk::test::eventually([&] { return fixture.painter->_ensureLinksLoaded(fixture.page).has_value(); },
                                   "the links loaded again"));
  // The repeated calls while waiting must join the load under way, or the count would pass 2.
  EXPECT_EQ(fixture.page->linkLoads, 2);
}

TEST(CanvasLinkPainterTest, HighlightsAreLightBlueUnlessTheOwnerPaintsThem) {
  // The image is as large as the page, so one pixel is one PDF point and only y is flipped.
  const auto paint = [](Fixture& fixture) {
    QImage image(600, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    fixture.painter->paintLinkHighlights(painter, QRectF(0, 0, 600, 800), fixture.page);
    painter.end();
    return image;
  };
  Fixture fixture({first});
  fixture.load();
  // PDF y 190 lies 610 below the page's top.
  // Blue at alpha 25 over white.
  const QColor highlight = paint(fixture).pixelColor(120, 610);
  // White keeps 230 of 255 in each channel at this alpha; the blue adds about 3, 15 and 24.
  EXPECT_NEAR(highlight.red(), 233, 2);
  EXPECT_NEAR(highlight.green(), 245, 2);
  EXPECT_NEAR(highlight.blue(), 254, 2);
  // Row 590 is PDF y 210, above the link's top edge at 200.
  EXPECT_EQ(paint(fixture).pixelColor(120, 590), QColor(Qt::white));
  auto silent = std::make_shared<PdfLinkHandlerParams>(*fixture.linkParams);
  int calls = 0;
  silent->linkPainter = [&](QPainter&, const QRectF&, const PageInfo&, const std::vector<PdfLink>& links) {
    calls += int(links.size());
  };
  fixture.params.linkHandlerParams = silent;
  EXPECT_EQ(paint(fixture).pixelColor(120, 610), QColor(Qt::white));
  // `calls` sums the links passed in, so 1 stands for one call with the page's one link, and the
  // white pixel shows that the default highlight was left out.
  EXPECT_EQ(calls, 1);
}

TEST(CanvasLinkPainterTest, OnlyWebAndMailAddressesOpenOutside) {
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.example/"})
    EXPECT_FALSE(openLinkUrlExternally(webLink(refused, {}))) << refused;
  // A link without a URL is refused as well.
  EXPECT_FALSE(openLinkUrlExternally(PdfLink{}));
}

}  // namespace
