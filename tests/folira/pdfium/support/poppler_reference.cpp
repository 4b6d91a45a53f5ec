/*
 * Runs pdftoppm to get a reference image of a page, and reduces the comparison of two images to a
 * mean and a share of far-off pixels.
 */
#include "folira/pdfium/support/poppler_reference.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

namespace test_pdf {

QImage popplerRender(const QString& pdfPath, int pageNumber, double dpi) {
  // The PNG stays beside the PDF, and rendering the same page again overwrites it.
  const QString prefix = QFileInfo(pdfPath).absolutePath() + QStringLiteral("/poppler-%1").arg(pageNumber);
  const QStringList arguments{"-r", QString::number(dpi), "-png", "-singlefile", "-f", QString::number(pageNumber),
                              "-l", QString::number(pageNumber), pdfPath, prefix};
  if (QProcess::execute("pdftoppm", arguments) != 0) return QImage();
  return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

ImageDifference differenceOf(const QImage& rendered, const QImage& reference) {
  const QImage a = rendered.convertToFormat(QImage::Format_RGB32);
  const QImage b = reference.convertToFormat(QImage::Format_RGB32);
  qint64 difference = 0;
  qint64 farOff = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int channels =
          std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      difference += channels;
      if (channels > 96) ++farOff;
    }
  }
  const double pixels = double(a.width()) * a.height();
  // One pixel off by 40 in each channel adds 120, which is over 96; alone among 100 pixels it
  // gives a mean of 120 / 300 = 0.4 and a far share of 0.01.
  return {difference / (pixels * 3), farOff / pixels};
}

}  // namespace test_pdf
