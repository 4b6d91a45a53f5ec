/*
 * Installs Qt's translations on the running application and reads them back from a file dialog and
 * a direct lookup.
 */
#include "runner/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

namespace {

TEST(QtTranslationsTest, QtsOwnFileDialogSpeaksChinese) {
  ASSERT_TRUE(QtTranslations::install(*qApp));
  QFileDialog dialog;
  // A native dialog would not have Qt's own label to look for.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(lookIn, nullptr);
  EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
  EXPECT_TRUE(lookIn->text().contains(QStringLiteral("查找"))) << lookIn->text().toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("打开"));
}

}  // namespace
