/*
 * Covers dragging a document onto a viewport, from choosing the zone under the pointer to opening
 * the document there, and the tab such a drag starts from. The zone arithmetic and the opening
 * logic are tested on their own with value tables; the viewport is then driven with hand-made drag
 * events. A last test covers clicks on a tab and the limits of its width.
 */
#include "pages/study/document_drop_zone.h"

#include "pages/study/document_tab.h"
#include "pages/study/document_viewport.h"
#include "pages/study/study_document_drag.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>

namespace {

using tk::test::run;

StudyDocument droppedDocument(const QString& key) {
  StudyDocument made{};
  made.filePathName = key;
  made.aliasName = key;
  made.type = DocumentType::pdf;
  return made;
}

TEST(DocumentDropTest, TheZoneIsTheWholeViewportWithTwoAndAHalfAlongTheSplitWithOne) {
  struct Case {
    QPointF at;
    int count;
    bool stacked;
    DocumentDropZone zone;
  };
  const QSizeF size(400, 300);
  // The middle belongs to the second half. At width 400, x 199 is left and 200 is right; when
  // stacked, the height of 300 decides, so y 149 is left and 150 is right whatever x is. With two
  // viewports there is nothing left to split, so the zone is whole.
  for (const Case& c : {Case{{199, 10}, 1, false, DocumentDropZone::left}, Case{{200, 10}, 1, false, DocumentDropZone::right},
                        Case{{390, 149}, 1, true, DocumentDropZone::left}, Case{{10, 150}, 1, true, DocumentDropZone::right},
                        Case{{10, 10}, 2, false, DocumentDropZone::whole}}) {
    EXPECT_EQ(documentDropZoneAt(c.at, size, c.count, c.stacked), c.zone) << c.at.x() << "," << c.at.y();
  }
}

TEST(DocumentDropTest, DroppingOnTheLeftHalfMovesTheShownDocumentToANewSecondViewport) {
  struct Case {
    DocumentDropZone zone;
    QStringList calls;
    std::vector<std::optional<int>> viewports;
  };
  // A drop on the left first opens the shown a.pdf in viewport 1 and then b.pdf in viewport 0. On
  // the right only b.pdf is opened, in viewport 1. A drop on the whole opens b.pdf in viewport 0,
  // the one it was dropped on.
  for (const Case& c : {Case{DocumentDropZone::left, {"open a.pdf", "open b.pdf"}, {1, 0}},
                        Case{DocumentDropZone::right, {"open b.pdf"}, {1}},
                        Case{DocumentDropZone::whole, {"open b.pdf"}, {0}}}) {
    // A new fake for each case, because calls and openedInViewport accumulate.
    auto documents = std::make_shared<FakeDocumentController>();
    documents->displayed = {droppedDocument("a.pdf")};
    run(openDroppedDocumentAsync(documents, droppedDocument("b.pdf"), 0, c.zone));
    EXPECT_EQ(documents->calls, c.calls);
    EXPECT_EQ(documents->openedInViewport, c.viewports);
  }
}

TEST(DocumentDropTest, ADocumentDraggedOverAViewportTintsItsZoneAndIsDroppedThere) {
  std::vector<std::pair<DocumentDropZone, QString>> dropped;
  DocumentViewport viewport(nullptr, {.environmentFor = {},
                                      .close = {},
                                      .addDocument = {},
                                      .isStacked = [] { return false; },
                                      .dropDocument = [&](int, DocumentDropZone zone, const QString& key) {
                                        dropped.emplace_back(zone, key);
                                      }});
  viewport.resize(400, 300);
  viewport.sync(0, 1, true, {}, std::nullopt);
  viewport.show();
  const DocumentTab tab(droppedDocument("b.pdf"), false, {});
  // The drag events keep just a raw pointer to the data, so it is owned here and declared before
  // them to outlive them.
  std::unique_ptr<QMimeData> data(StudyDocumentDrag::mimeDataFor(tab.document()));
  // The point is past half of the 400 wide viewport, which makes the zone right. A drag starts
  // with an enter event, and its acceptance is what lets the moves and the drop follow.
  QDragEnterEvent enter(QPoint(300, 100), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&viewport, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDragMoveEvent move(QPoint(300, 100), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&viewport, &move);
  const auto* zone = viewport.findChild<DocumentDropZoneOverlay*>("document_drop_zone");
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(zone->isVisible());
  EXPECT_EQ(zone->zone(), DocumentDropZone::right);
  QDropEvent drop(QPointF(300, 100), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&viewport, &drop);
  EXPECT_FALSE(zone->isVisible()) << "the zone is cleared after the drop";
  EXPECT_EQ(dropped, (std::vector<std::pair<DocumentDropZone, QString>>{{DocumentDropZone::right, "b.pdf"}}));

  // Plain text carries no document key, so the viewport turns the drag away at the enter event.
  QMimeData files;
  files.setText("not a document");
  QDragEnterEvent other(QPoint(300, 100), Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&viewport, &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST(DocumentDropTest, ATapShowsATabAndItsCloseIconClosesIt) {
  QStringList done;
  DocumentTab tab(droppedDocument("b.pdf"), true, {.activate = [&] { done << "activate"; }, .close = [&] { done << "close"; }});
  tab.resize(tab.sizeHint());
  QTest::mouseClick(&tab, Qt::LeftButton, {}, QPoint(20, tab.height() / 2));
  // A click on the icon must report close alone; the exact list below would also show an extra
  // activate.
  QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.closeIconRect().center().toPoint());
  EXPECT_EQ(done, QStringList({"activate", "close"}));
  EXPECT_GE(tab.sizeHint().width(), 75);
  // A name of 200 characters does not widen the tab beyond 210, just as the short b.pdf above does
  // not shrink it below 75.
  EXPECT_LE(DocumentTab(droppedDocument(QString(200, 'x')), false, {}).sizeHint().width(), 210);
}

}  // namespace
