/*
 * Checks loading a function by name from a module file at run time, and then the primer widget
 * that one such module makes. The failing cases are a file that does not exist and a real module
 * without the function; both give a null pointer and a single warning.
 */
#include "runner/program_module.h"

#include "composition_primer/composition_primer_module.h"
#include "support/captured_log.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

composition_primer_module::MakePrimer primerMaker(const QString& modulePath) {
  // The loader returns an untyped function pointer, so the cast is right only while MakePrimer
  // matches the maker's real signature. Null stays null.
  return reinterpret_cast<composition_primer_module::MakePrimer>(
      ProgramModuleFunction(modulePath, composition_primer_module::makerSymbol));
}

TEST(ProgramModuleTest, AMissingModuleOrFunctionGivesNoneAndAWarningThatNamesBoth) {
  const QTemporaryDir directory;
  const QString missing = directory.filePath(QString::fromLatin1(composition_primer_module::fileName));
  const struct {
    QString modulePath;
    const char* function;
  } cases[] = {{missing, composition_primer_module::makerSymbol}, {tk::test::fromProgramFolder(VORAZO_COMPOSITION_PRIMER_MODULE), "noSuchFunction"}};
  for (const auto& [modulePath, function] : cases) {
    // A new log for each case, so that the count of one warning does not include the previous
    // case's.
    const tk::test::CapturedLog log;
    EXPECT_EQ(ProgramModuleFunction(modulePath, function), nullptr) << function;
    ASSERT_EQ(log.warnings.size(), 1) << function;
    EXPECT_TRUE(log.warnings.front().startsWith(QStringLiteral("No %1 from the module %2 - ").arg(function, modulePath)))
        << log.warnings.front().toStdString();
  }
}

TEST(ProgramModuleTest, ThePrimerModuleMakesAnOpenGLWidgetOfNoSizeUnderItsSiblings) {
  const auto maker = primerMaker(tk::test::fromProgramFolder(VORAZO_COMPOSITION_PRIMER_MODULE));
  ASSERT_NE(maker, nullptr);
  QWidget window;
  // Made first, so that the primer is at the front of the children only if it was lowered.
  new QWidget(&window);
  QWidget* primer = maker(&window);
  // Asked by class name, which spares the test a dependency on the OpenGL widget's header.
  EXPECT_TRUE(primer->inherits("QOpenGLWidget"));
  EXPECT_EQ(primer->parentWidget(), &window);
  EXPECT_TRUE(primer->geometry().isEmpty());
  EXPECT_TRUE(primer->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(window.children().first(), primer) << "lowered under its sibling";
}

}  // namespace
