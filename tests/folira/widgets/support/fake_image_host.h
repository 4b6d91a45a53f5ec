#pragma once

// A viewer as the page images see it: every answer is a field the test sets.
#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_viewer_image_host.h"
#include "folira/widgets/pdf_viewer_params.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

class FakeImageHost : public PdfViewerImageHost {
 public:
  bool mounted = true;
  PdfViewerParams viewerParams;
  std::vector<std::shared_ptr<PageInfo>> pages;
  std::optional<PdfPageLayout> pageLayout;
  std::optional<int> currentPage = 1;
  QRectF visible;
  double zoom = 1;
  double dpr = 1;
  bool scaling = false;
  bool moving = false;
  std::optional<QString> folder;
  int viewerUpdates = 0;
  int pageRepaints = 0;
  std::vector<std::function<void()>> frameCallbacks;

  // Lays the pages out in one column and shows the view at `visible`.
  void layOut(double pageMargin = 8) { pageLayout = PdfPageLayout::layoutPages(pages, pageMargin); }

  // Draws the "next frame": deferred work runs.
  void frameDrawn() {
    auto callbacks = std::move(frameCallbacks);
    frameCallbacks.clear();
    for (auto& callback : callbacks) callback();
  }

  bool isMounted() const override { return mounted; }
  const PdfViewerParams& params() const override { return viewerParams; }
  std::shared_ptr<PdfDocument> document() const override { return nullptr; }
  const PdfPageLayout* layout() const override { return pageLayout ? &*pageLayout : nullptr; }
  std::shared_ptr<PageInfo> pageInfoForPageNumber(int pageNumber) const override {
    return pageNumber >= 1 && pageNumber <= int(pages.size()) ? pages[size_t(pageNumber - 1)] : nullptr;
  }
  std::optional<int> currentPageNumber() const override { return currentPage; }
  QRectF visibleRect() const override { return visible; }
  QSizeF viewSize() const override { return visible.size() * zoom; }
  double currentZoom() const override { return zoom; }
  double devicePixelRatio() const override { return dpr; }
  bool isScaling() const override { return scaling; }
  bool isInMotion() const override { return moving; }
  // The page images only hand the controller on to the application's
  // providers, which the tests do not give one; nothing reads it.
  PdfViewerController& controller() override { return *reinterpret_cast<PdfViewerController*>(this); }
  void scheduleViewerUpdate() override { ++viewerUpdates; }
  void repaintPages() override { ++pageRepaints; }
  void afterNextFrame(std::function<void()> callback) override { frameCallbacks.push_back(std::move(callback)); }
  std::optional<QString> studySetFolder() const override { return folder; }
};
