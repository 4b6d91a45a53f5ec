/*
 * Hands back a size, rotation, visible origin and number fixed in the constructor, so layout code
 * can be tested without opening a PDF. Nothing changes after construction, and the getters may be
 * called in any order. The render, text and link tasks await nothing and finish with a null or
 * empty result.
 */
#pragma once

// A PDF page of given geometry for the layout conversions; it renders and
// reads nothing.
#include "folira/pdfium/pdf_page.h"

#include <memory>

class FakePdfPage : public PdfPage {
 public:
  FakePdfPage(double width, double height, PdfPageRotation rotation = PdfPageRotation::none,
              double visibleLeft = 0, double visibleBottom = 0, int number = 1)
      : _width(width),
        _height(height),
        _rotation(rotation),
        _visibleLeft(visibleLeft),
        _visibleBottom(visibleBottom),
        _number(number) {}

  // Page `number` of a document, unrotated, keyed "pdf:<number>".
  static std::shared_ptr<FakePdfPage> numbered(int number, double width = 600, double height = 800) {
    return std::make_shared<FakePdfPage>(width, height, PdfPageRotation::none, 0, 0, number);
  }

  double width() const override { return _width; }
  double height() const override { return _height; }
  PdfPageRotation rotation() const override { return _rotation; }
  // The key depends on the number alone: two pages numbered 3 share "pdf:3" even when their sizes
  // differ, so pages that a test must tell apart need different numbers.
  QString stablePageKey() const override { return QStringLiteral("pdf:%1").arg(_number); }
  std::shared_ptr<PdfDocument> document() const override { return nullptr; }
  int pageNumber() const override { return _number; }
  double visibleLeft() const override { return _visibleLeft; }
  double visibleBottom() const override { return _visibleBottom; }
  QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest) override { co_return {}; }
  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() override { co_return {}; }
  QCoro::Task<std::vector<PdfLink>> loadLinks() override { co_return {}; }
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() override { return nullptr; }

 private:
  double _width;
  double _height;
  PdfPageRotation _rotation;
  double _visibleLeft;
  double _visibleBottom;
  int _number;
};
