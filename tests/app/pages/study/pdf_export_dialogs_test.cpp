/*
 * Drives the PDF export dialogs without a real document: the settings and page choice dialog gets
 * fake loaders from DialogFixture, and the progress dialog gets reactive values that the tests set
 * by hand. In the mode dialog a working page selection is edited on the pages view, becomes part
 * of the settings when applied, and reaches the answer on submit. The fixture records which loads
 * and renders were asked for, so that the tests can check the thumbnail cache and queue. The last
 * test takes screenshots in both themes.
 */
#include "pages/study/pdf_export_mode_dialog.h"
#include "pages/study/pdf_export_progress_dialog.h"

#include "support/run_task.h"
#include "toolkit/async/next_loop_turn.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Page numbers start at 1, as the selections in the tests expect.
PdfDocumentExportSnapshot pagesOf(int count) {
  PdfDocumentExportSnapshot snapshot;
  for (int i = 1; i <= count; ++i) snapshot.pages.push_back({.pageNumber = i, .width = 595, .height = 842});
  return snapshot;
}

// The hue is the page number times 7, modulo 360 to stay in the range fromHsv accepts.
// Neighbouring pages therefore get different colours: page 1 has hue 7, page 2 has hue 14.
QByteArray pngOf(int pageNumber) {
  QImage image(62, 88, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(pageNumber * 7 % 360, 40, 250));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Owns a dialog with fake loaders and logs their calls. Those loaders capture this, so the fixture
// has to outlive the dialog.
struct DialogFixture {
  explicit DialogFixture(int pageCount, bool dark = false) {
    AppTheme::apply(host, dark);
    dialog = new PdfExportModeDialog(
        &host, 2, "Lecture.PDF",
        [pageCount, this](bool keepTapes) -> QCoro::Task<PdfDocumentExportSnapshot> {
          // One entry for each load of the page list, holding the tape setting it was asked with.
          loadedWithTapes.push_back(keepTapes);
          co_return pagesOf(pageCount);
        },
        [this](PdfDocumentExportSnapshot, PdfExportPageSnapshot page) -> QCoro::Task<QByteArray> {
          // Logged before the suspension below, so the list counts renders that started, not those
          // that finished.
          rendered.push_back(page.pageNumber);
          // A render takes its time: those asked for meanwhile wait in the queue.
          co_await tk::nextLoopTurn();
          co_return pngOf(page.pageNumber);
        });
    // The tests read answer() after the dialog has closed and the destructor deletes it, so
    // closing must not delete it as well.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  // Runs before the members are destroyed, so the dialog goes while the vectors its loaders write
  // to still exist.
  ~DialogFixture() { delete dialog; }
  void openPages() {
    // Runs the load to its end, so the page list is in place when this returns.
    run(dialog->_choosePages());
    ASSERT_TRUE(dialog->isShowingPages());
  }
  void paintGrid() {
    auto* grid = dialog->findChild<QListView*>("pdf_export_page_grid");
    // repaint() paints at once instead of queueing. The wait then turns the event loop, which the
    // fake render needs in order to resume after its suspension.
    grid->viewport()->repaint();
    QTest::qWait(20);
  }

  QWidget host;
  PdfExportModeDialog* dialog = nullptr;
  std::vector<bool> loadedWithTapes;
  std::vector<int> rendered;
};

// The dialog as it shows: its barrier over the workspace beneath, at device
// pixel ratios 1 and 2, kept as NAME_dpr1.png and NAME_dpr2.png when
// VORAZO_SCREENSHOT_DIR is set.
void saveShotsOverTheWorkspace(DialogFixture& fixture, const QString& name) {
  const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
  // Without the variable, or when the directory cannot be made, nothing is rendered, so ordinary
  // runs skip this.
  if (directory.isEmpty() || !QDir().mkpath(directory)) return;
  QTest::qWait(50);
  for (const int dpr : {1, 2}) {
    // The image is sized in device pixels and then told its ratio, so painting stays in logical
    // coordinates: a host of 1000 × 760 gives 2000 × 1520 at ratio 2.
    QImage image(fixture.host.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    fixture.host.render(&image);
    // The dialog is a window of its own, so rendering the host leaves it out. It is drawn on top
    // at its place relative to the host, with its children but without a window background, which
    // would cover the workspace.
    fixture.dialog->render(&image, fixture.host.mapFromGlobal(fixture.dialog->pos()), QRegion(),
                           QWidget::DrawChildren);
    image.save(QDir(directory).filePath(QStringLiteral("%1_dpr%2.png").arg(name).arg(dpr)));
  }
}

TEST(PdfExportModeDialogTest, FileNamesWithPathsOrSpecialCharactersAreRefused) {
  struct Case {
    const char* text;
    std::optional<QString> name;
  };
  // Surrounding spaces go first, then one .pdf ending in either case, so "x.pdf.pdf" keeps
  // "x.pdf". Empty names, a trailing dot, separators, control characters and marks such as ? give
  // no name.
  for (const Case& c : {Case{"  Notes.PDF ", "Notes"}, Case{"讲义 1", "讲义 1"}, Case{"", {}}, Case{"   ", {}},
                        Case{".", {}}, Case{"..", {}}, Case{"draft.", {}}, Case{"a/b", {}}, Case{"c:d", {}},
                        Case{"tab\there", {}}, Case{"why?", {}}, Case{"x.pdf.pdf", "x.pdf"}})
    EXPECT_EQ(PdfExportModeDialog::exportFileNameOf(QString::fromUtf8(c.text)), c.name) << c.text;
}

TEST(PdfExportModeDialogTest, SubmittingGivesTheOptionsAndARefusedNameStays) {
  DialogFixture fixture(3);
  auto* name = fixture.dialog->findChild<QLineEdit*>("pdf_export_file_name");
  EXPECT_EQ(name->text(), "Lecture");
  fixture.dialog->setMode(PdfDocumentExportMode::flattened);
  name->setText("a/b");
  fixture.dialog->_submit();
  // A refused name leaves the dialog without an answer, so the user can correct it and submit
  // again.
  EXPECT_FALSE(fixture.dialog->answer());
  EXPECT_EQ(fixture.dialog->findChild<QLabel*>("pdf_export_error")->text(), "请输入有效的文件名，勿包含路径或特殊字符");
  name->setText("Lecture");
  fixture.dialog->_submit();
  ASSERT_TRUE(fixture.dialog->answer());
  // The ending is added back in lower case, although the dialog was given "Lecture.PDF".
  EXPECT_EQ(fixture.dialog->answer()->fileName, "Lecture.pdf");
  EXPECT_EQ(fixture.dialog->answer()->mode, PdfDocumentExportMode::flattened);
  // No list stands for the whole document; a list appears only after a partial selection is
  // applied.
  EXPECT_FALSE(fixture.dialog->answer()->selectedPageNumbers);
}

TEST(PdfExportModeDialogTest, ApplyingEveryPageGivesNoListAndOneLessGivesTheRestAscending) {
  DialogFixture fixture(4);
  fixture.openPages();
  // Nothing has been toggled yet, and the applied result is the whole document, so the pages view
  // starts with every page selected.
  fixture.dialog->applySelection();
  auto* range = fixture.dialog->findChild<QLabel*>("pdf_export_page_range_value");
  EXPECT_EQ(range->text(), "全部页面");
  fixture.openPages();
  fixture.dialog->togglePage(2);
  fixture.dialog->applySelection();
  EXPECT_EQ(range->text(), "已选 3 页");
  fixture.dialog->setKeepTapes(true);
  // Opening the pages again loads the list anew with the current tape setting, and the working
  // selection starts from the applied pages 1, 3 and 4.
  fixture.openPages();
  EXPECT_EQ(fixture.loadedWithTapes.back(), true);
  EXPECT_EQ(fixture.dialog->workingSelection(), (std::set<int>{1, 3, 4}));
  // The first call completes the partial selection, the second clears it. An empty selection
  // cannot be applied, so its button is disabled.
  fixture.dialog->toggleAllPages();
  fixture.dialog->toggleAllPages();
  EXPECT_TRUE(fixture.dialog->workingSelection().empty());
  EXPECT_FALSE(fixture.dialog->findChild<QPushButton*>("pdf_export_pages_apply")->isEnabled());
  // Going back without applying drops the working selection. The answer still holds 1, 3 and 4,
  // not the empty set.
  fixture.dialog->backToSettings();
  fixture.dialog->_submit();
  ASSERT_TRUE(fixture.dialog->answer());
  EXPECT_EQ(fixture.dialog->answer()->selectedPageNumbers, (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(fixture.dialog->answer()->keepTapes);
}

TEST(PdfExportModeDialogTest, MoreThanFortyEightPagesRenderTheEarliestAgain) {
  DialogFixture fixture(60);
  fixture.openPages();
  const auto renders = [&fixture](int page) { return std::count(fixture.rendered.begin(), fixture.rendered.end(), page); };
  // Asks for one thumbnail more than the 48 that are kept, so page 49 pushes out page 1.
  for (int page = 1; page <= 49; ++page) fixture.dialog->_thumbnail(page);
  // The renders come out of a queue and each needs a turn of the event loop, hence the wait with a
  // limit of five seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return renders(49) == 1; }, 5000));
  fixture.dialog->_thumbnail(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return renders(1) == 2; }, 5000));
  // Page 49 is still kept, so the second render of page 1 did not cause another one for it.
  EXPECT_EQ(renders(49), 1);
}

TEST(PdfExportModeDialogTest, AClosedDialogStartsNoQueuedRender) {
  auto fixture = std::make_unique<DialogFixture>(10);
  fixture->openPages();
  std::vector<int>* rendered = &fixture->rendered;
  for (int page = 1; page <= 5; ++page) fixture->dialog->_thumbnail(page);
  // Leaving the pages view is what drops the queue here; the dialog itself is not closed.
  fixture->dialog->backToSettings();
  QTest::qWait(50);
  // One render may have started before the pages were left, and that one cannot be taken back. The
  // others must not follow.
  EXPECT_LE(rendered->size(), 1u);
}

TEST(PdfExportModeDialogTest, ItLiesOnADarkBarrierWhosePressClosesTheSettingsAndLeavesThePages) {
  DialogFixture fixture(3);
  fixture.host.resize(1000, 760);
  fixture.host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.host));
  PdfExportModeDialog& dialog = *fixture.dialog;
  int closings = 0;
  // Counts real closings, so that a press which only changes the view can be told from one that
  // ends the dialog.
  QObject::connect(&dialog, &QDialog::finished, [&] { ++closings; });
  dialog.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The dialog is a top-level window with global coordinates, so the host's origin is mapped
  // before the comparison.
  EXPECT_EQ(dialog.geometry(), QRect(fixture.host.mapToGlobal(QPoint()), fixture.host.size())) << "over the workspace";
  EXPECT_EQ(dialog.cardGeometry().center(), dialog.rect().center());
  EXPECT_EQ(dialog.cardGeometry().width(), PdfExportModeDialog::settingsMaxWidth);
  QImage shown(dialog.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. Starting transparent makes the pixel at (5, 5) show
  // exactly the barrier's own colour and alpha.
  shown.fill(Qt::transparent);
  dialog.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_FALSE(dialog.autoFillBackground()) << "the window's own background would hide the barrier";
  EXPECT_EQ(shown.pixelColor(5, 5), PdfExportModeDialog::barrierColor);
  EXPECT_EQ(shown.pixelColor(dialog.cardGeometry().center()).alpha(), 255) << "the card is solid";

  QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.cardGeometry().center());
  EXPECT_TRUE(dialog.isVisible()) << "a press on the card is no press on the barrier";
  fixture.openPages();
  // The host of 1000 × 760 is large enough for the pages card to reach its maximum size.
  EXPECT_EQ(dialog.cardGeometry().size(), QSize(PdfExportModeDialog::pagesMaxWidth, PdfExportModeDialog::pagesMaxHeight));
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(dialog.isShowingPages()) << "the barrier leads back to the settings";
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(closings, 0);
  // The same spot now closes the dialog, because the settings are showing again. The press counts
  // as a cancel, so there is no answer.
  QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.answer());
}

TEST(PdfExportProgressDialogTest, OnlyAFlattenedExportCancelsAndNotOnceItIsFinishing) {
  QWidget host;
  tk::Rx<double> progress{0.4};
  tk::Rx<QString> stage{QStringLiteral("正在合成第 2 页")};
  tk::Rx<bool> cancelling{false};
  int cancels = 0;
  // An editable export gets no cancel callback and shows no cancel button.
  PdfExportProgressDialog editable(&host, "Book", PdfDocumentExportMode::editable, {progress, stage, cancelling}, {});
  EXPECT_FALSE(editable.findChild<QPushButton*>("pdf_export_progress_cancel"));
  PdfExportProgressDialog flattened(&host, "Book", PdfDocumentExportMode::flattened, {progress, stage, cancelling},
                                    [&] { ++cancels; });
  auto* cancel = flattened.findChild<QPushButton*>("pdf_export_progress_cancel");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->text(), "取消导出");
  cancel->click();
  EXPECT_EQ(cancels, 1);
  // A progress above 1 is clamped for the label, so 1.7 reads as 100%.
  progress.set(1.7);
  EXPECT_EQ(flattened.findChild<QLabel*>("pdf_export_progress_percent")->text(), "100%");
  // At 0.98 the export counts as finishing, and the button is disabled while it shows that state.
  progress.set(0.98);
  EXPECT_EQ(cancel->text(), "正在完成");
  EXPECT_FALSE(cancel->isEnabled());
  // Goes back below the finishing range first, so that the cancelling text is checked on its own.
  progress.set(0.5);
  cancelling.set(true);
  EXPECT_EQ(cancel->text(), "正在取消");
  EXPECT_EQ(flattened.findChild<QLabel*>("pdf_export_progress_stage")->text(), "正在安全取消并清理临时文件");
}

TEST(PdfExportDialogShotsTest, BothDialogsInLightAndDark) {
  for (const bool dark : {false, true}) {
    const QString theme = dark ? "dark" : "light";
    DialogFixture fixture(12, dark);
    fixture.host.resize(1000, 760);
    // Gives the barrier something visible to lie over; the host owns the label as its parent.
    auto* workspace = new QLabel(QStringLiteral("工作区 workspace"), &fixture.host);
    workspace->setGeometry(fixture.host.rect());
    workspace->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    workspace->setAutoFillBackground(true);
    fixture.host.show();
    fixture.dialog->show();
    fixture.dialog->setMode(PdfDocumentExportMode::flattened);
    saveShotsOverTheWorkspace(fixture, "pdf_export_mode_" + theme);
    fixture.openPages();
    fixture.dialog->togglePage(3);
    fixture.paintGrid();
    saveShotsOverTheWorkspace(fixture, "pdf_export_pages_" + theme);
    // The reactive values are declared before the dialog that shows them, so they are destroyed
    // after it.
    tk::Rx<double> progress{0.46};
    tk::Rx<QString> stage{QStringLiteral("正在合成第 6 页")};
    tk::Rx<bool> cancelling{false};
    PdfExportProgressDialog progressDialog(&fixture.host, "高等数学讲义（第三版）.pdf", PdfDocumentExportMode::flattened,
                                           {progress, stage, cancelling}, {});
    progressDialog.show();
    tk::test::saveShotsAtEachRatio(progressDialog, "pdf_export_progress_" + theme);
  }
}

}  // namespace
