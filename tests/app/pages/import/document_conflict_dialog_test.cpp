/*
 * Checks the dialog that asks what to do when an imported document's name is already taken. Each
 * test opens it on a real overlay host, lets a callback answer it by click, key or press, and
 * turns the event loop until the awaited result arrives. The result is either the chosen action or
 * nothing, for a dismissed dialog.
 */
#include "pages/import/document_conflict_dialog.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

using Answer = DocumentConflictDialog::Answer;

// Stores the answer once the dialog is done. The pointer must stay valid until then, as the
// coroutine writes through it after it resumes.
QCoro::Task<> keep(QCoro::Task<Answer> task, std::optional<Answer>* answer) { *answer = co_await std::move(task); }

DocumentConflictDialog* shownDialog(tk::OverlayHost& host) {
  const auto shown = host.overlays();
  // Only the topmost overlay is considered, and its object name is compared before the cast, which
  // does no check of its own.
  if (shown.empty() || shown.back()->objectName() != "documentConflictDialog") return nullptr;
  return static_cast<DocumentConflictDialog*>(shown.back());
}

class DocumentConflictDialogTest : public ::testing::Test {
 protected:
  DocumentConflictDialogTest() : host(window) {
    AppTheme::apply(window, false);
    window.resize(700, 500);
    window.show();
  }

  // Opens the dialog, lets `act` answer it and gives the answer.
  Answer answerOf(const std::function<void(DocumentConflictDialog&)>& act,
                                          const QString& fileName = QStringLiteral("讲义.pdf")) {
    auto task = DocumentConflictDialog::showAsync(host, fileName);
    // There are two levels of emptiness here: the outer one means that no answer has come yet, the
    // inner one that the dialog was dismissed. A dismissal therefore still ends the loop below.
    std::optional<Answer> answer;
    auto waiting = keep(std::move(task), &answer);
    act(*shownDialog(host));
    // The limit of 100 turns makes a dialog that never answers fail the test instead of hanging
    // it.
    for (int turn = 0; turn < 100 && !answer; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
  }

  QWidget window;
  // Declared after the window it is built on, so it is created later and destroyed earlier.
  tk::OverlayHost host;
};

TEST_F(DocumentConflictDialogTest, EachButtonAnswersItsAction) {
  struct Case {
    DocumentConflictAction action;
    QString text;
  };
  for (const Case& c : {Case{DocumentConflictAction::openExisting, "打开已有"},
                        Case{DocumentConflictAction::replaceExisting, "替换已有"},
                        Case{DocumentConflictAction::importCopy, "导入副本"}}) {
    const auto answer = answerOf([&](DocumentConflictDialog& dialog) {
      // A button is named after the number of its action, so the object names change if the
      // enumeration is reordered.
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("action_%1").arg(int(c.action)));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), c.text);
      button->click();
    });
    EXPECT_EQ(answer, c.action) << c.text.toStdString();
  }
}

TEST_F(DocumentConflictDialogTest, CloseEscapeAndATapBesideTheCardAnswerNothing) {
  const std::vector<std::function<void(DocumentConflictDialog&)>> dismissals = {
      [](DocumentConflictDialog& dialog) { dialog.findChild<QToolButton*>("closeButton")->click(); },
      [](DocumentConflictDialog& dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
      },
      [](DocumentConflictDialog& dialog) {
        // The point lies near the dialog's corner, outside the card. The event is sent to the
        // dialog directly, so it does not pass through the widget under that point.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), dialog.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
      },
  };
  for (const auto& dismiss : dismissals) EXPECT_EQ(answerOf(dismiss), std::nullopt);
  EXPECT_EQ(shownDialog(host), nullptr);
}

TEST_F(DocumentConflictDialogTest, ALongNameWrapsInsideTheCardAndTheButtonsStayInside) {
  const QString longName = QString(60, QChar(0x8BB2)) + QStringLiteral(".pdf");
  answerOf(
      [&](DocumentConflictDialog& dialog) {
        // The layout has to run once before any size is read.
        QCoreApplication::processEvents();
        auto* message = dialog.findChild<QLabel*>("conflictMessage");
        EXPECT_EQ(message->text(), QStringLiteral("“%1”已在当前学习集中。请选择接下来的操作。").arg(longName));
        QWidget* card = dialog.findChild<QWidget*>("documentConflictCard");
        EXPECT_LE(card->width(), 390);
        // A label lower than the height its wrapped text needs at this width would cut off lines.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        QPushButton* copy = dialog.findChild<QPushButton*>("action_2");
        // geometry() is relative to the button's parent, so this comparison holds only while the
        // button is a direct child of the card.
        EXPECT_TRUE(card->rect().contains(copy->geometry()));
        tk::test::screenshot(window, "document_conflict_dialog");
        // The dialog still needs an answer here, because answerOf() waits for one.
        copy->click();
      },
      longName);
}

}  // namespace
