/*
 * Writes PDFs from JPEG files and checks them with independent readers: qpdf for the structure,
 * pdfimages for the stored bytes, and PdfDocument for page sizes and drawn pixels. The helpers
 * make solid-colour JPEGs in a temporary folder and run the command-line tools, which must be
 * installed. A second test feeds the writer input it has to refuse and checks both the message and
 * that no output file appears.
 */
#include "services/jpeg_pages_pdf_writer.h"

#include "folira/pdfium/pdf_document.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// A file that cannot be opened reads as empty bytes, not as an error.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the path of the saved file, so a call can stand directly in a page list.
// Format_Grayscale8 makes a grey JPEG of the same fill colour.
QString jpeg(const QTemporaryDir& folder, const QString& name, QImage::Format format, QSize size) {
  QImage image(size, format);
  image.fill(QColor(200, 60, 30));
  const QString path = folder.filePath(name);
  image.save(path, "JPEG", 80);
  return path;
}

int exitCodeOf(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished();
  return process.exitCode();
}

TEST(JpegPagesPdfWriterTest, EachPageShowsItsJpegBytesUnchangedAtItsSize) {
  QTemporaryDir folder;
  // Page sizes are in points and independent of the pixels: 300 by 150 pixels fill a 200 by 100
  // page. The second size has fractions to show that they are not rounded away.
  const std::vector<JpegPagesPdfWriter::Page> pages{
      {jpeg(folder, "colour.jpg", QImage::Format_RGB32, {300, 150}), 200, 100},
      {jpeg(folder, "grey.jpg", QImage::Format_Grayscale8, {40, 64}), 50.5, 80.25}};
  const QString output = folder.filePath("out.pdf");
  JpegPagesPdfWriter::write(output, pages);

  // qpdf exits with 0 only when it finds neither errors nor warnings.
  EXPECT_EQ(exitCodeOf("qpdf", {"--check", output}), 0);
  // pdfimages writes each DCT-encoded image as the bytes the file holds.
  ASSERT_EQ(exitCodeOf("pdfimages", {"-j", output, folder.filePath("image")}), 0);
  // Equal bytes prove that the JPEG was copied, since decoding and encoding it again would change
  // them.
  EXPECT_EQ(readAll(folder.filePath("image-000.jpg")), readAll(pages[0].jpegPath));
  EXPECT_EQ(readAll(folder.filePath("image-001.jpg")), readAll(pages[1].jpegPath));
  const auto written = run(PdfDocument::openFile(output));
  ASSERT_EQ(written->pages().size(), 2u);
  EXPECT_NEAR(written->pages()[0]->width(), 200, 1e-3);
  EXPECT_NEAR(written->pages()[0]->height(), 100, 1e-3);
  EXPECT_NEAR(written->pages()[1]->width(), 50.5, 1e-3);
  EXPECT_NEAR(written->pages()[1]->height(), 80.25, 1e-3);
  // The grey page draws grey, the colour page its colour, edge to edge.
  const auto image = [&](int index, double width, double height) {
    const auto bitmap = run(written->pages()[index]->render({.fullHeight = height, .fullWidth = width}));
    return run(bitmap->createImage());
  };
  const QImage colour = image(0, 200, 100), grey = image(1, 50, 80);
  // Points one pixel in from two opposite corners show that the image reaches the page's edges.
  // The tolerance of 12 allows for JPEG loss.
  for (const QPoint at : {QPoint(1, 1), QPoint(198, 98)}) {
    const QColor pixel = colour.pixelColor(at);
    EXPECT_NEAR(pixel.red(), 200, 12);
    EXPECT_NEAR(pixel.green(), 60, 12);
    EXPECT_NEAR(pixel.blue(), 30, 12);
  }
  const QColor middle = grey.pixelColor(25, 40);
  EXPECT_EQ(middle.red(), middle.green());
  EXPECT_EQ(middle.green(), middle.blue());
  run(written->dispose());
}

TEST(JpegPagesPdfWriterTest, PagesItCannotPlaceFailWithTheirReasonAndWriteNothing) {
  QTemporaryDir folder;
  const QString png = folder.filePath("page.png");
  QImage(10, 10, QImage::Format_RGB32).save(png, "PNG");
  const QString empty = folder.filePath("empty.jpg");
  QFile(empty).open(QIODevice::WriteOnly);
  const QString missing = folder.filePath("missing.jpg");
  struct Case {
    std::vector<JpegPagesPdfWriter::Page> pages;
    QString message;
  };
  // The PNG is a readable image in the wrong format; the other cases are a missing file, an empty
  // file and no pages at all.
  for (const Case& c : std::initializer_list<Case>{
           {{{png, 10, 10}}, "页面图像不是 JPEG：" + png},
           {{{missing, 10, 10}}, "页面图像读取失败：" + missing},
           {{{empty, 10, 10}}, "页面图像为空：" + empty},
           {{}, "没有可写入的页面"},
       }) {
    const QString output = folder.filePath("out.pdf");
    try {
      JpegPagesPdfWriter::write(output, c.pages);
      ADD_FAILURE() << "no failure for " << c.message.toStdString();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(QString::fromStdString(error.what()), c.message);
    }
    // The cases share one output path, so a file left by one of them would also show up here in
    // the next.
    EXPECT_FALSE(QFile::exists(output)) << c.message.toStdString();
  }
}

}  // namespace
