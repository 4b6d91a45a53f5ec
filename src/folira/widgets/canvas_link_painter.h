#pragma once

#include "folira/pdfium/pdf_link.h"
#include "folira/widgets/pdf_page_hit_test_result.h"
#include "folira/widgets/pdf_viewer_params.h"
#include "toolkit/async/async_mutex.h"

#include <QCursor>
#include <QPointF>
#include <QRectF>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PdfPage;
class QPainter;

// The links of the viewer's PDF pages: loaded one page at a time when first
// needed (to paint, to pick the cursor or to answer a tap), found under a
// viewer point and reported to the owner when tapped.
class CanvasLinkPainter : public std::enable_shared_from_this<CanvasLinkPainter> {
 public:
  // What the layer needs of the viewer.
  struct Host {
    std::function<const PdfViewerParams&()> params;
    std::function<std::optional<PdfPageHitTestResult>(QPointF local)> hitTest;
    std::function<void()> scheduleViewerUpdate;
    std::function<void()> clearAllTextSelections;
  };

  explicit CanvasLinkPainter(Host host);

  bool isEnabled() const;
  void resetAll();
  // The page's cached links, or none while they load.
  std::optional<std::vector<PdfLink>> _ensureLinksLoaded(const std::shared_ptr<PdfPage>& page,
                                                         std::function<void()> onLoaded = {});
  // `pageRect` is in the painter's (document) coordinates.
  void paintLinkHighlights(QPainter& painter, const QRectF& pageRect, const std::shared_ptr<PdfPage>& page);
  bool _handleLinkTap(QPointF local, PdfPointerDeviceKind kind);
  std::optional<PdfLink> _findLinkAtPosition(QPointF local);
  // Answers true when the cursor changed.
  bool _handleLinkMouseCursor(QPointF local);
  void onMouseLeave() { _cursor.reset(); }
  // None defers to whatever lies behind.
  const std::optional<QCursor>& cursor() const { return _cursor; }

 private:
  QCoro::Task<> _loadLinks(std::shared_ptr<PdfPage> page, std::function<void()> onLoaded);

  Host _host;
  std::optional<QCursor> _cursor;
  std::map<int, std::vector<PdfLink>> _links;
  tk::AsyncMutex _lock;
  // Raised by resetAll so that loads of an earlier layout store nothing.
  int _generation = 0;
};

// Opens a link target in the system browser when it is a web or mail
// address (http, https, mailto); answers whether it did.
bool openLinkUrlExternally(const PdfLink& link);
