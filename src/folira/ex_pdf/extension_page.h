#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_page_text.h"

#include <QCoroTask>

#include <memory>

// What blank and picture extension pages share: a stored id, a size of
// their own, no rotation and no text; the viewer draws them itself.
class ExtensionPage : public PageInfo {
 public:
  ExtensionPage(QString id, int pageNumber, double width, double height);

  const QString& id() const { return _id; }
  int pageNumber() const { return _pageNumber; }
  double width() const override { return _width; }
  double height() const override { return _height; }
  // Raises std::logic_error: extension pages have no rotation.
  PdfPageRotation rotation() const override;
  // "ex:" + id.
  QString stablePageKey() const override;

 private:
  QString _id;
  int _pageNumber;
  double _width;
  double _height;
};

// The text of a page that has none.
class PdfPageTextNone : public PdfPageText {
 public:
  explicit PdfPageTextNone(int pageNumber) : _pageNumber(pageNumber) {}

  int pageNumber() const override { return _pageNumber; }
  QString fullText() const override { return {}; }
  const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const override { return _fragments; }

 private:
  int _pageNumber;
  std::vector<std::shared_ptr<PdfPageTextFragment>> _fragments;
};

// A token for pages that start no render job: it only remembers.
class RememberingCancellationToken : public PdfPageRenderCancellationToken {
 public:
  void cancel() override { _isCanceled = true; }
  bool isCanceled() const { return _isCanceled; }

 private:
  bool _isCanceled = false;
};
