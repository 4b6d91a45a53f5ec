// Files dragged over the main window: the copy effect and the "导入" badge
// beside the pointer while the drag lasts, nothing for drags that carry no
// files or do not allow copying, and the drop handed to the drop service.
#include "services/import/file_drop_badge.h"
#include "services/import/main_window_file_drop.h"
#include "services/import/windows_pdf_drop_service.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/channel/binary_messenger.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {

class MainWindowFileDropTest : public ::testing::Test {
 protected:
  // The listener appends whatever the drop service hands over to received, so a test reads that
  // list to learn whether a drop got through. Initializing and registering here means both are
  // done before a test can send a drag.
  MainWindowFileDropTest() {
    service.initialize(messenger);
    service.registerListener([this](QStringList files) -> QCoro::Task<> {
      received += files;
      co_return;
    });
    pdf = folder.filePath("讲义.pdf");
    // The temporary QFile closes at the end of the statement and leaves an empty file behind. It
    // has to exist on disk, because the service passes on only paths of existing files.
    QFile(pdf).open(QIODevice::WriteOnly);
  }

  // Call this before drag() or leave(): both send their events to the field created here.
  void build(bool dark) {
    AppTheme::apply(window, dark);
    field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(360, 200);
    window.show();
    MainWindowFileDrop::install(window, service);
  }

  // The badge is looked up afresh among the window's children, so before one exists this gives
  // null and badgeShown() gives false.
  FileDropBadge* badge() const { return window.findChild<FileDropBadge*>(); }
  bool badgeShown() const { return badge() && badge()->isVisible(); }

  // Sends one drag event of the given kind over the field's point.
  bool drag(QEvent::Type type, const QMimeData& data, QPoint at, Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction) {
    if (type == QEvent::DragEnter) {
      QDragEnterEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
      // The event goes to the line edit, not to the window, so the installed handling has to cover
      // child widgets too. sendEvent() returns after delivery, so the answer can be read from the
      // event at once.
      QApplication::sendEvent(field, &event);
      return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    if (type == QEvent::DragMove) {
      QDragMoveEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(field, &event);
      return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    QDropEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &event);
    return event.isAccepted();
  }

  void leave() {
    QDragLeaveEvent event;
    QApplication::sendEvent(field, &event);
  }

  QTemporaryDir folder;
  QString pdf;
  tk::BinaryMessenger messenger;
  WindowsPdfDropService service;
  QStringList received;
  // Declared after service, so the window is destroyed first, while the service given to install()
  // still exists.
  QWidget window;
  QLineEdit* field = nullptr;
};

TEST_F(MainWindowFileDropTest, AFileDragShowsTheBadgeBesideThePointerUntilItLeavesOrDrops) {
  build(false);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(pdf)});
  EXPECT_TRUE(drag(QEvent::DragEnter, data, {20, 10}));
  ASSERT_TRUE(badgeShown());
  const QPoint first = badge()->pos();
  EXPECT_TRUE(drag(QEvent::DragMove, data, {60, 12}));
  // The pointer moved from (20, 10) to (60, 12), so the badge must move by the same (40, 2).
  EXPECT_EQ(badge()->pos() - first, QPoint(40, 2));
  EXPECT_TRUE(window.rect().contains(badge()->geometry()));
  // Near the right edge it stays inside the window.
  EXPECT_TRUE(drag(QEvent::DragMove, data, {field->width() - 2, 12}));
  EXPECT_TRUE(window.rect().contains(badge()->geometry()));
  leave();
  EXPECT_FALSE(badgeShown());

  EXPECT_TRUE(drag(QEvent::DragEnter, data, {20, 10}));
  EXPECT_TRUE(drag(QEvent::Drop, data, {20, 10}));
  EXPECT_FALSE(badgeShown());
  // The listener may run after the drop event has returned, so the test waits up to two seconds
  // for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 2000));
  EXPECT_EQ(received, QStringList{pdf});
}

TEST_F(MainWindowFileDropTest, DragsWithoutFilesOrWithoutCopyGetNoBadgeAndNoDrop) {
  build(false);
  QMimeData text;
  text.setText("一段文字");
  drag(QEvent::DragEnter, text, {20, 10});
  EXPECT_FALSE(badgeShown());

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(pdf)});
  // Only a move is offered here, so even a real PDF must be refused.
  EXPECT_FALSE(drag(QEvent::DragEnter, files, {20, 10}, Qt::MoveAction));
  EXPECT_FALSE(badgeShown());
  EXPECT_FALSE(drag(QEvent::Drop, files, {20, 10}, Qt::MoveAction));
  // The pause gives a late delivery time to arrive before the list is checked.
  QTest::qWait(50);
  EXPECT_TRUE(received.isEmpty());
}

TEST_F(MainWindowFileDropTest, TheBadgeInBothThemes) {
  for (const bool dark : {false, true}) {
    QWidget shot;
    AppTheme::apply(shot, dark);
    shot.resize(160, 60);
    // Declared after shot and so destroyed before it; the parent never tries to delete this stack
    // object.
    FileDropBadge badge(shot);
    shot.show();
    badge.showBeside({10, 10});
    EXPECT_GT(badge.width(), badge.height());
    tk::test::saveShotsAtEachRatio(shot, dark ? "file_drop_badge_dark" : "file_drop_badge_light");
  }
}

}  // namespace
