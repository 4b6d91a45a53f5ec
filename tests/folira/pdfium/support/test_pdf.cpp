/*
 * Assembles a PDF as a list of object bodies whose position decides their number: catalog 1, page
 * tree 2, font 3, then a page and its content stream for each page, then the extra objects.
 * References are handed out before the file is built, so the numbering arithmetic in `Builder` and
 * the push order in `buildPadded` must change together. Byte offsets are recorded while the
 * objects are appended and then written into the cross-reference table.
 */
#include "folira/pdfium/support/test_pdf.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace test_pdf {

namespace {

constexpr int kFirstPageObject = 4;

QByteArray number(double value) { return QByteArray::number(value, 'g', 12); }

}  // namespace

Builder::Builder(std::vector<Page> pages) : _pages(std::move(pages)) {
  // Annotations take the first extra slots, in page order, before `addObject` can be called;
  // `buildPadded` counts through them in the same order to fill each /Annots.
  for (const Page& page : _pages)
    for (const QByteArray& annotation : page.annotations) _extraObjects.push_back(annotation);
}

// Each page takes two numbers, itself and its content: page 0 is object 4 with content 5, page 1
// is object 6 with content 7.
QByteArray Builder::pageRef(int index) { return objectRef(kFirstPageObject + 2 * index); }

QByteArray Builder::objectRef(int number) { return QByteArray::number(number) + " 0 R"; }

int Builder::addObject(const QByteArray& body) {
  const int number = nextObjectNumber();
  _extraObjects.push_back(body);
  return number;
}

int Builder::nextObjectNumber() const {
  // Two pages with one annotation between them occupy 4 to 8, so the next object is 4 + 4 + 1 = 9.
  return kFirstPageObject + 2 * int(_pages.size()) + int(_extraObjects.size());
}

QByteArray Builder::build(qint64 exactSize) const {
  if (exactSize == 0) return buildPadded(0);
  const qint64 bare = buildPadded(0).size();
  int padding = int(exactSize - bare);
  // The start of the cross-reference table may need more digits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const QByteArray bytes = buildPadded(padding);
    if (bytes.size() == exactSize) return bytes;
    // If the table starts at 990 unpadded, a padding of 50 moves it to 1040; the extra digit after
    // startxref makes the file one byte too long, and the next pass uses 49. A size smaller than
    // the bare file is never met and ends in the exception.
    padding += int(exactSize - bytes.size());
  }
  throw std::runtime_error("cannot pad the PDF to the requested size");
}

QByteArray Builder::buildPadded(int padding) const {
  std::vector<QByteArray> objects;
  QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (_outlines) catalog += " /Outlines " + objectRef(_outlines);
  objects.push_back(catalog + " >>");
  QByteArray kids;
  for (size_t i = 0; i < _pages.size(); ++i) kids += pageRef(int(i)) + " ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                    QByteArray::number(qsizetype(_pages.size())) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int annotationNumber = kFirstPageObject + 2 * int(_pages.size());
  for (size_t i = 0; i < _pages.size(); ++i) {
    const Page& page = _pages[i];
    QByteArray annots;
    for (size_t a = 0; a < page.annotations.size(); ++a) annots += objectRef(annotationNumber++) + " ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " " +
                      number(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      objectRef(kFirstPageObject + 2 * int(i) + 1) +
                      (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " " +
                      page.extra + " >>");
    // /Length counts the content only, not the line break put before endstream.
    objects.push_back("<< /Length " + QByteArray::number(page.content.size()) + " >>\nstream\n" +
                      page.content + "\nendstream");
  }
  for (const QByteArray& body : _extraObjects) objects.push_back(body);

  QByteArray file = "%PDF-1.7\n";
  // The comment line is exactly `padding` bytes long: the percent sign and the line break account
  // for the 2 taken off.
  if (padding > 0) file += "%" + QByteArray(padding - 2, 'x') + "\n";
  std::vector<qint64> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at its "n 0 obj" line.
    offsets.push_back(file.size());
    file += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qint64 xref = file.size();
  file += "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
  // Every table entry must be 20 bytes, hence the ten-digit offset and the space before the line
  // break.
  for (const qint64 offset : offsets)
    file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  file += "trailer\n<< /Size " + QByteArray::number(qsizetype(objects.size() + 1)) +
          " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return file;
}

QByteArray textAt(double x, double y, const QByteArray& text, double size) {
  // The text goes into a PDF literal string as it is, so backslashes and unbalanced parentheses
  // must arrive already escaped.
  return "BT /F1 " + number(size) + " Tf " + number(x) + " " + number(y) + " Td (" + text + ") Tj ET\n";
}

QString write(const QString& directory, const QString& name, const QByteArray& bytes) {
  const QString path = directory + "/" + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
  return path;
}

QString encrypt(const QString& path, const QString& userPassword) {
  const QString output = path + ".encrypted.pdf";
  const int status = QProcess::execute(
      "qpdf", {"--encrypt", userPassword, "owner-" + userPassword, "256", "--", path, output});
  if (status != 0) throw std::runtime_error("qpdf --encrypt failed");
  return output;
}

}  // namespace test_pdf
