#pragma once

#include <QCoroTask>
#include <QString>

// The page layouts of the open documents and the cache of the page files
// (PDFs of inserted pages) they keep open.
class PdfLayoutController {
 public:
  virtual ~PdfLayoutController() = default;

  virtual QCoro::Task<void> reloadAsync() = 0;
  // Closes every handle the cache holds on the file, so it can be moved.
  virtual QCoro::Task<void> releaseFileAsync(QString path) = 0;
};
