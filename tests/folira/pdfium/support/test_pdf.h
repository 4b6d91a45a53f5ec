#pragma once

// Hand-written PDF fixtures with exact cross-reference tables, for the
// features QPdfWriter cannot make (link annotations, outlines, rotation,
// page boxes, exact file sizes).
#include <QByteArray>
#include <QString>

#include <vector>

namespace test_pdf {

struct Page {
  double width = 600;
  double height = 800;
  // Content stream; Helvetica is available as /F1.
  QByteArray content{};
  // Further page dictionary entries, such as "/Rotate 90".
  QByteArray extra{};
  // Annotation dictionaries, written as objects of their own.
  std::vector<QByteArray> annotations{};
};

class Builder {
 public:
  explicit Builder(std::vector<Page> pages);

  // "<n> 0 R" of the page object of the 0-based page.
  static QByteArray pageRef(int index);
  static QByteArray objectRef(int number);
  // Adds an object of the given body and answers its number.
  int addObject(const QByteArray& body);
  // The number the next added object gets.
  int nextObjectNumber() const;
  void setOutlines(int objectNumber) { _outlines = objectNumber; }

  // With `exactSize` the file is padded to exactly that many bytes.
  QByteArray build(qint64 exactSize = 0) const;

 private:
  QByteArray buildPadded(int padding) const;

  std::vector<Page> _pages;
  std::vector<QByteArray> _extraObjects;
  int _outlines = 0;
};

// A text-showing content stream: one line per entry at (x, y).
QByteArray textAt(double x, double y, const QByteArray& text, double size = 12);

// Writes bytes to a file below `directory` and answers its path.
QString write(const QString& directory, const QString& name, const QByteArray& bytes);
// Encrypts with qpdf (AES-256) and answers the new file's path.
QString encrypt(const QString& path, const QString& userPassword);

}  // namespace test_pdf
