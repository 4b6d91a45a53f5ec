// The viewer's text overlays and link layer over real PDF pages: selection
// through the render boxes, the copy menu, hover cursors and link taps.
#include "folira/pdfium/pdf_rect.h"
#include "folira/widgets/canvas_link_painter.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

namespace {

using viewer_test::Harness;

// The rectangle is in PDF points with y running up from the page's bottom. The hover points and
// the tap test's PdfRect repeat these numbers and must change with them.
const QByteArray linkAnnotation =
    "<< /Type /Annot /Subtype /Link /Rect [100 600 200 640] /Border [0 0 0] "
    "/A << /S /URI /URI (https://vorazo.example/a) >> >>";

// On an 800-point page the baselines lie 100, 120 and 140 below the top. The selection points and
// the pdftotext region in the tests are chosen around them.
QByteArray threeLines() {
  return test_pdf::textAt(50, 700, "Alpha beta gamma") + test_pdf::textAt(50, 680, "Delta epsilon") +
         test_pdf::textAt(50, 660, "Zeta eta theta");
}

// A line ending in "o" over one starting with "f", and a word hyphenated
// at a line end.
QByteArray brokenLines() {
  return test_pdf::textAt(50, 700, "Say hello") + test_pdf::textAt(50, 680, "from the exam-") +
         test_pdf::textAt(50, 660, "ple page.");
}

// The viewer and pdftotext may break lines and space words differently, so texts are compared
// without any whitespace.
QString withoutSpaces(QString text) { return text.remove(QRegularExpression("\\s")); }

// What pdftotext reads inside a rectangle of the page (points, y down).
QString pdftotext(const QString& path, const QRect& region) {
  // At pdftotext's default of 72 dpi its pixels are PDF points, and the closing "-" sends the text
  // to standard output. If the program cannot be started the result is empty, and a comparison
  // with selected text fails.
  QProcess process;
  process.start("pdftotext", {"-x", QString::number(region.x()), "-y", QString::number(region.y()), "-W",
                              QString::number(region.width()), "-H", QString::number(region.height()), path, "-"});
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

class PdfViewerTextAndLinksTest : public ::testing::Test {
 protected:
  // One page shown at zoom 1 with its top-left corner at the viewer's.
  void open(const QByteArray& extra = {}, QSize size = QSize(600, 800), const QByteArray& content = threeLines()) {
    // A test may open several documents in turn, as the one for turned pages does: the count
    // starts anew, and the numbered file name gives each document its own path.
    harness.readyCalls = 0;
    path = test_pdf::write(harness.dir.path(), "text" + QString::number(++opened) + ".pdf",
                           test_pdf::Builder({{.content = content, .extra = extra,
                                               .annotations = {linkAnnotation}}})
                               .build());
    auto links = std::make_shared<PdfLinkHandlerParams>();
    links->onLinkTap = [this](const PdfLink& link, PdfPointerDeviceKind) { tapped.push_back(*link.url); };
    PdfViewerParams params{.pageMargin = 0, .textSelectionEnabled = true, .linkHandlerParams = links};
    ASSERT_TRUE(harness.open(path, params, size));
    // On a turned page the text is not at (60, 115), so there the wait is just for the overlay to
    // exist. Any extra page entry counts as turned, "/Rotate 0" included.
    const bool turned = !extra.isEmpty();
    ASSERT_TRUE(tk::test::eventually(
        [&] { return box() && (turned || box()->isOnText(harness.global({60, 115}))); }, "the text overlay"));
  }
  // Holds no value until the page's links have arrived, so tests poll it.
  bool linksLoaded() {
    const auto page = std::dynamic_pointer_cast<PdfPage>(harness.controller->logicalPages().front());
    return harness.state().linkPainter()._ensureLinksLoaded(page).has_value();
  }
  // The documents opened here have one page, so the first box is the one wanted. It is null until
  // the overlay has been made, which open waits for.
  std::shared_ptr<PdfTextRenderBox3> box() const {
    const auto& boxes = harness.controller->selectableRenderBoxes();
    return boxes.empty() ? nullptr : boxes.begin()->second;
  }

  Harness harness;
  QString path;
  std::vector<QUrl> tapped;
  int opened = 0;
};

TEST_F(PdfViewerTextAndLinksTest, SelectionReadsWhatPdftotextReadsInTheSameRegion) {
  open();
  // From the first character of the second line down past the third.
  box()->handleTextSelectStartAndEnd(harness.global({51, 116}), harness.global({590, 146}));
  const auto selected = box()->selectionInfo().text;
  ASSERT_TRUE(selected);
  // The region covers 106 to 146 below the top: the baselines at 120 and 140 are inside, the first
  // line at 100 is above it.
  EXPECT_EQ(withoutSpaces(*selected), withoutSpaces(pdftotext(path, QRect(0, 106, 600, 40))));
  // The fixed text keeps the test from passing when both readers return the same wrong text or
  // nothing.
  EXPECT_EQ(withoutSpaces(*selected), "Deltaepsilon" "Zetaetatheta");
}

TEST_F(PdfViewerTextAndLinksTest, TheCopyMenuPutsTheSelectionOnTheClipboard) {
  open();
  PdfViewerState& state = harness.state();
  // With nothing selected there is no menu at all, rather than an empty one.
  EXPECT_EQ(state.createSelectionMenu(harness.viewer.get()), nullptr);
  box()->handleTextSelectStartAndEnd(harness.global({51, 116}), harness.global({590, 146}));
  // The test owns the menu and deletes it before the fixture's viewer, its parent, goes away.
  std::unique_ptr<QMenu> menu(state.createSelectionMenu(harness.viewer.get()));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("复制"));
  menu->actions().front()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), *box()->selectionInfo().text);
}

TEST_F(PdfViewerTextAndLinksTest, CopiedTextKeepsLinesApartAndAWordHyphenatedAtALineEndWhole) {
  open({}, QSize(600, 800), brokenLines());
  box()->handleTextSelectStartAndEnd(harness.global({0, 0}), harness.global({600, 800}));
  harness.state().copySelectedText();
  // The break after "hello" stays, while "exam-" and "ple" join without the hyphen or the break.
  EXPECT_EQ(QApplication::clipboard()->text(), "Say hello\nfrom the example page.");
  // From the "o" at the first line's end to the "f" under it.
  box()->handleTextSelectStartAndEnd(harness.global({96, 96}), harness.global({51, 116}));
  // The end point lies left of the start but one line lower, so the selection follows reading
  // order across the break.
  EXPECT_EQ(box()->selectionInfo().text, "o\nf");
}

TEST_F(PdfViewerTextAndLinksTest, HoverShowsTheLinkHandAboveTextAndTheTextCursorOverText) {
  open();
  struct Case {
    QPoint point;
    // Empty means that the viewport sets no cursor of its own.
    std::optional<Qt::CursorShape> cursor;
  };
  // The link covers PDF (100..200, 600..640): 160..200 below the top.
  for (const Case& c : {Case{{60, 115}, Qt::IBeamCursor}, Case{{150, 180}, Qt::PointingHandCursor},
                        Case{{400, 400}, std::nullopt}}) {
    // The first hover over a page loads its links; the second sees them.
    QTest::mouseMove(&harness.viewport(), c.point);
    ASSERT_TRUE(tk::test::eventually([this] { return linksLoaded(); }, "the links of the page"));
    // The one-pixel step makes this a fresh move, now that the links are there to be hit.
    QTest::mouseMove(&harness.viewport(), c.point + QPoint(1, 0));
    // An unset cursor cannot be told from a set one by its shape, since cursor() then still
    // returns some shape; the attribute tells them apart.
    const bool cursorSet = harness.viewport().testAttribute(Qt::WA_SetCursor);
    EXPECT_EQ(cursorSet ? std::optional(harness.viewport().cursor().shape()) : std::nullopt, c.cursor)
        << c.point.x() << "," << c.point.y();
  }
}

TEST_F(PdfViewerTextAndLinksTest, ATapOnALinkDrawnOnATurnedPageHitsIt) {
  for (const QByteArray& rotation : {QByteArray("/Rotate 0"), QByteArray("/Rotate 90"), QByteArray("/Rotate 180"),
                                     QByteArray("/Rotate 270")}) {
    tapped.clear();
    // A quarter turn swaps the page's sides, so the view is swapped too and the whole page stays
    // in sight at zoom 1.
    open(rotation, rotation.contains("90") || rotation.contains("270") ? QSize(800, 600) : QSize(600, 800));
    const auto page = std::dynamic_pointer_cast<PdfPage>(harness.controller->logicalPages().front());
    // The annotation's rectangle as left, top, right, bottom, mapped through the page's rotation.
    // Unturned, its centre is (150, 180); turned by 90 degrees clockwise, that point moves to (800
    // - 180, 150) = (620, 150).
    const QRectF drawn = PdfRect{100, 640, 200, 600}.toRectInPageRect(*page, harness.controller->layout().pageRects[0]);
    // At zoom 1 with the page's corner at the viewer's, document positions serve as viewport
    // positions.
    QTest::mouseClick(&harness.viewport(), Qt::LeftButton, {}, drawn.center().toPoint());
    ASSERT_TRUE(tk::test::eventually([this] { return !tapped.empty(); }, "the tap on the link")) << rotation.constData();
    EXPECT_EQ(tapped.front(), QUrl("https://vorazo.example/a"));
  }
}

TEST_F(PdfViewerTextAndLinksTest, ATapBesideLinksClearsEverySelection) {
  open();
  box()->handleTextSelectStartAndEnd(harness.global({51, 116}), harness.global({590, 146}));
  ASSERT_TRUE(box()->selectionInfo().text);
  // (400, 400) is clear of both the text lines and the link.
  QTest::mouseClick(&harness.viewport(), Qt::LeftButton, {}, QPoint(400, 400));
  ASSERT_TRUE(tk::test::eventually([this] { return !box()->selectionInfo().text; }, "the selection to clear"));
  EXPECT_TRUE(tapped.empty());
}

// Uses a harness of its own, because the fixture's open waits for a text overlay and would fail
// here.
TEST(PdfViewerTextOverlaysTest, ADocumentWithoutTheTextPermissionGetsNoOverlays) {
  Harness harness;
  const QString plain = test_pdf::write(harness.dir.path(), "plain.pdf",
                                        test_pdf::Builder({{.content = threeLines()}}).build());
  const QString restricted = harness.dir.path() + "/restricted.pdf";
  // The copy is made by the qpdf program; a non-zero exit code ends the test before the viewer
  // opens anything.
  ASSERT_EQ(QProcess::execute("qpdf", {"--encrypt", "", "owner", "256", "--print=none", "--", plain, restricted}), 0);
  ASSERT_TRUE(harness.open(restricted, {.pageMargin = 0, .textSelectionEnabled = true}, QSize(600, 800)));
  ASSERT_TRUE(harness.nextFrame());
  Harness::settle();  // time for overlays that must not come
  EXPECT_TRUE(harness.controller->selectableRenderBoxes().empty());
}

}  // namespace
