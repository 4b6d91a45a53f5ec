#pragma once

#include <QString>

#include <vector>

// Writes a PDF whose pages each show one JPEG file over the whole page. The
// JPEG bytes go into the file as they are, as DCT-encoded images: nothing
// is decoded or encoded again, so a page keeps the quality it was encoded
// at and costs no more than its file.
class JpegPagesPdfWriter {
 public:
  struct Page {
    QString jpegPath;
    // In points.
    double width = 0;
    double height = 0;
  };

  // Raises std::runtime_error with the reason: no pages, a file that cannot
  // be read, is empty or is no baseline or progressive JPEG of one or three
  // components, or an output that cannot be written.
  static void write(const QString& outputPath, const std::vector<Page>& pages);
};
