/*
 * Checks the rules that turn an outside file name into a PDF name, a free name for a copy and a
 * study set name. The functions take the time as an argument, so the fallback name can be compared
 * exactly. Uniqueness is tested against both a list of document names and real files in a
 * temporary folder.
 */
#include "services/import/external_pdf_file_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr qint64 kNow = 1700000000123;

TEST(ExternalPdfFileNamesTest, NamesBecomeSafePdfNames) {
  struct Case {
    QString name;
    QString normalised;
  };
  // Another extension is kept and ".pdf" added behind it, while an existing one keeps its case.
  // Outer spaces go, each of the nine forbidden characters becomes one underscore, and a blank
  // name falls back to one built from the time.
  for (const Case& c : {Case{"讲义.pdf", "讲义.pdf"}, Case{"讲义.docx", "讲义.docx.pdf"}, Case{"SCAN.PDF", "SCAN.PDF"},
                        Case{" a\\b/c:d*e?f\"g<h>i|j.pdf ", "a_b_c_d_e_f_g_h_i_j.pdf"}, Case{"notes", "notes.pdf"},
                        Case{"   ", "外部PDF_1700000000123.pdf"}}) {
    EXPECT_EQ(ExternalPdfFileNames::_normalizePdfFileName(c.name, kNow), c.normalised) << c.name.toStdString();
  }
}

TEST(ExternalPdfFileNamesTest, LongNamesAreCutToTheFileSystemsByteLimit) {
  const QString longCjk = QString(120, QChar(0x8BB2)) + QStringLiteral(".docx");  // 360 bytes of 讲
  const QString fitted = ExternalPdfFileNames::_normalizePdfFileName(longCjk, kNow);
  EXPECT_LE(fitted.toUtf8().size(), 255);
  EXPECT_TRUE(fitted.endsWith(".pdf"));
  // 80 characters are 240 bytes, so the cut must not take much more than the limit demands.
  EXPECT_TRUE(fitted.startsWith(QString(80, QChar(0x8BB2))));

  QTemporaryDir folder;
  QFile taken(folder.filePath(fitted));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  const QString copy = ExternalPdfFileNames::_resolveUniquePdfFileName(longCjk, QDir(folder.path()), {}, kNow);
  EXPECT_LE(copy.toUtf8().size(), 255);
  // The number needs room as well, so the stem has to be cut again before "(1)" is added.
  EXPECT_TRUE(copy.endsWith("(1).pdf"));
  QFile created(folder.filePath(copy));
  // `NewOnly` fails on an existing file, so this proves that the name is free and that the file
  // system accepts it.
  EXPECT_TRUE(created.open(QIODevice::NewOnly));
}

TEST(ExternalPdfFileNamesTest, ACopyTakesTheNextNumberFreeOfDocumentsAndFilesIgnoringCase) {
  QTemporaryDir folder;
  QFile present(folder.filePath("讲义(1).PDF"));
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  const QDir directory(folder.path());
  EXPECT_EQ(ExternalPdfFileNames::_resolveUniquePdfFileName("讲义.pdf", directory, {}, kNow), "讲义.pdf");
  // The document takes the plain name and the file "讲义(1).PDF" takes the first number despite its
  // case, which leaves (2).
  EXPECT_EQ(ExternalPdfFileNames::_resolveUniquePdfFileName("讲义.pdf", directory, {"讲义.PDF"}, kNow), "讲义(2).pdf");
  EXPECT_EQ(ExternalPdfFileNames::_resolveUniquePdfFileName("讲义.pdf", directory, {"讲义.PDF", "讲义(2).pdf"}, kNow),
            "讲义(3).pdf");
}

TEST(ExternalPdfFileNamesTest, AStudySetIsNamedAfterTheFileWithoutItsExtension) {
  EXPECT_EQ(ExternalPdfFileNames::_buildStudySetName("报告.docx.pdf"), "报告.docx");
  EXPECT_EQ(ExternalPdfFileNames::_buildStudySetName("报告.pdf"), "报告");
  // Nothing but a space is left once the extension is gone, so the fallback name is used.
  EXPECT_EQ(ExternalPdfFileNames::_buildStudySetName(" .pdf"), "外部PDF");
}

}  // namespace
