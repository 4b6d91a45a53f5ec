/*
 * Writes one-page blank PDFs through PdfBlankDocument and checks the bytes themselves, then lets
 * qpdf and PdfDocument read the result. saved() does the write and the read-back for the tests.
 * The expected offsets hang together: a change in the length of the written text moves the objects
 * after it, the xref table and the startxref value.
 */
#include "folira/pdfium/pdf_blank_document.h"
#include "folira/pdfium/pdf_document.h"

#include "support/run_task.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray saved(const QString& path, double width, double height) {
  tk::test::run(PdfBlankDocument(width, height).save(path));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

TEST(PdfBlankDocument, WritesTheMinimalA4FileByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/draft.pdf";
  const QByteArray bytes = saved(path, 595, 842);
  EXPECT_EQ(bytes.size(), 413);
  EXPECT_TRUE(bytes.startsWith("%PDF-1.4\n1 0 obj\n"));
  EXPECT_EQ(bytes.indexOf("1 0 obj"), 9);
  EXPECT_EQ(bytes.indexOf("2 0 obj"), 58);
  EXPECT_EQ(bytes.indexOf("3 0 obj"), 115);
  EXPECT_EQ(bytes.indexOf("4 0 obj"), 202);
  EXPECT_EQ(bytes.indexOf("xref"), 250);
  // Each table entry repeats an object's offset as ten digits, so 58 is written as 0000000058.
  EXPECT_TRUE(bytes.contains("0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n"
                             "0000000202 00000 n \n"));
  EXPECT_TRUE(bytes.endsWith("startxref\n250\n%%EOF\n"));
  // QProcess::execute gives -2 when qpdf cannot be started, so the test needs it installed.
  EXPECT_EQ(QProcess::execute("qpdf", {"--check", path}), 0);
  const auto document = tk::test::run(PdfDocument::openFile(path));
  ASSERT_EQ(document->pages().size(), 1u);
  EXPECT_EQ(document->pages()[0]->size(), QSizeF(595, 842));
  EXPECT_TRUE(tk::test::run(document->pages()[0]->loadText())->fullText().isEmpty());
  tk::test::run(document->dispose());
}

TEST(PdfBlankDocument, CutsSizesToWholePointsAndComputesOffsetsFromTheBytes) {
  QTemporaryDir dir;
  EXPECT_TRUE(saved(dir.path() + "/cut.pdf", 595.9, 842).contains("/MediaBox [0 0 595 842]"));
  const QString path = dir.path() + "/large.pdf";
  const QByteArray bytes = saved(path, 1000, 1000);
  // "1000 1000" is two characters longer than "595 842", which moves xref from 250 to 252.
  EXPECT_EQ(bytes.indexOf("xref"), 252);
  EXPECT_TRUE(bytes.endsWith("startxref\n252\n%%EOF\n"));
  EXPECT_EQ(QProcess::execute("qpdf", {"--check", path}), 0);
}

TEST(PdfBlankDocument, ReplacesAnExistingFileAndRaisesFileSystemErrors) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/draft.pdf";
  saved(path, 1000, 1000);
  // The file written before is longer, so a size of 413 shows that none of its bytes are left
  // behind.
  EXPECT_EQ(saved(path, 595, 842).size(), 413);
  EXPECT_THROW(tk::test::run(PdfBlankDocument(595, 842).save(dir.path() + "/missing/draft.pdf")),
               std::runtime_error);
}

}  // namespace
