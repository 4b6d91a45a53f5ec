/*
 * A render records its request and bumps the counters first, then waits at the gate if one is set,
 * and only afterwards looks at cancellation, the failure flag and the colour. A test can therefore
 * change those while a render is held and see the change take effect. Cancelled and failed renders
 * both end in a null image. Tokens come from the page itself, which watches them without owning
 * them.
 */
#pragma once

// A PDF page that renders a plain colour, counts its renders, can hold them
// at a gate, fails on request and keeps a weak reference to every token it
// made (so tests see which ones are still held).
#include "folira/pdfium/pdf_image.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_render_cancellation_token_pdfium.h"

#include "support/gate.h"

#include <QImage>

#include <memory>
#include <vector>

class SolidPdfImage : public PdfImage {
 public:
  SolidPdfImage(int width, int height, QColor color) : _width(width), _height(height), _color(color) {}
  int width() const override { return _width; }
  int height() const override { return _height; }
  // Inversion flips each channel, so (200, 40, 40) becomes (55, 215, 215), and the result is
  // opaque whatever alpha the colour had.
  QCoro::Task<QImage> createImage(bool invertColorsForDarkMode) const override {
    QImage image(_width, _height, QImage::Format_ARGB32_Premultiplied);
    image.fill(invertColorsForDarkMode ? QColor(255 - _color.red(), 255 - _color.green(), 255 - _color.blue())
                                       : _color);
    co_return image;
  }
  void dispose() override {}

 private:
  int _width;
  int _height;
  QColor _color;
};

class CountingPdfPage : public PdfPage, public std::enable_shared_from_this<CountingPdfPage> {
 public:
  CountingPdfPage(int pageNumber, double width = 600, double height = 800)
      : _pageNumber(pageNumber), _width(width), _height(height) {}

  QColor color = QColor(200, 40, 40);
  bool fails = false;
  std::shared_ptr<tk::test::Gate> gate;
  std::vector<PdfPageRenderRequest> requests;
  // Raised before the gate, so it includes renders still waiting, cancelled or failed.
  int renders = 0;
  // Page numbers in the order renders reached the page, when set.
  std::vector<int>* renderLog = nullptr;
  int cancelledRenders = 0;
  std::vector<std::weak_ptr<PdfPageRenderCancellationToken>> tokens;

  double width() const override { return _width; }
  double height() const override { return _height; }
  PdfPageRotation rotation() const override { return PdfPageRotation::none; }
  QString stablePageKey() const override { return QStringLiteral("pdf:%1").arg(_pageNumber); }
  std::shared_ptr<PdfDocument> document() const override { return nullptr; }
  int pageNumber() const override { return _pageNumber; }
  double visibleLeft() const override { return 0; }
  double visibleBottom() const override { return 0; }

  QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest request) override {
    // Keeps the page alive while the coroutine is suspended; the page must therefore be owned by a
    // shared_ptr.
    const auto self = shared_from_this();
    requests.push_back(request);
    // The stored copy gives up its token, otherwise requests would keep it alive and heldTokens
    // would count it long after the render ended.
    requests.back().cancellationToken.reset();  // kept for the render only
    ++renders;
    if (renderLog) renderLog->push_back(_pageNumber);
    if (gate) {
      // A local owner lets a test replace or clear the member while this render still waits.
      const auto waiting = gate;
      co_await waiting->passed();
    }
    const auto* token = dynamic_cast<PdfPageRenderCancellationTokenPdfium*>(request.cancellationToken.get());
    if (token && token->isCanceled()) {
      ++cancelledRenders;
      co_return std::shared_ptr<PdfImage>();
    }
    if (fails) co_return std::shared_ptr<PdfImage>();
    // Without an explicit width or height the full size is used, truncated to whole pixels: 600.9
    // gives 600.
    co_return std::make_shared<SolidPdfImage>(request.width.value_or(int(request.fullWidth)),
                                              request.height.value_or(int(request.fullHeight)), color);
  }
  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() override { co_return {}; }
  QCoro::Task<std::vector<PdfLink>> loadLinks() override { co_return {}; }
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() override {
    auto token = std::make_shared<PdfPageRenderCancellationTokenPdfium>();
    tokens.push_back(token);
    return token;
  }

  // Expired entries stay in tokens, so this counts the live ones rather than taking the size.
  size_t heldTokens() const {
    size_t held = 0;
    for (const auto& token : tokens) held += !token.expired();
    return held;
  }

 private:
  int _pageNumber;
  double _width;
  double _height;
};
