/*
 * Checks where dialogs owned by the host window open: one without a position is centred over the
 * central widget, while one moved before show() stays put.
 */
#include "runner/content_centred_dialogs.h"

#include "runner/engine_host_window.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTest>

namespace {

void entryWithALabel(tk::Engine* engine) { engine->setRootWidget(new QLabel("application")); }

QPoint globalCentre(const QWidget& widget) { return widget.mapToGlobal(QPoint(widget.width() / 2, widget.height() / 2)); }

TEST(ContentCentredDialogsTest, ADialogOfTheWindowOpensCentredOverTheContentBelowTheStripUnlessItPlacedItself) {
  EngineHostWindow window(&entryWithALabel);
  ASSERT_TRUE(window.create("岚屿学册", {10, 10}, {1000, 600}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
  // If both centres coincided, the next check could not tell content from window.
  ASSERT_NE(globalCentre(*window.centralWidget()), globalCentre(window));

  QDialog dialog(&window);
  dialog.resize(300, 200);
  dialog.show();
  // One pixel of slack absorbs rounding when sizes are halved.
  EXPECT_LE((globalCentre(dialog) - globalCentre(*window.centralWidget())).manhattanLength(), 1);

  QDialog placed(&window);
  placed.resize(300, 200);
  placed.move(40, 50);
  placed.show();
  EXPECT_EQ(placed.pos(), QPoint(40, 50));
}

}  // namespace
