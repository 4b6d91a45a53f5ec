#pragma once

#include "folira/pdfium/pdf_render_priority.h"
#include "folira/widgets/page_render_ticket.h"
#include "toolkit/async/life_guard.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The page-image work of one viewer, one piece at a time (pieces never
// overlap), pages on screen before pages near it and otherwise first come,
// first served. A page has at most one piece waiting: newer work for the
// page replaces the waiting one, and cancelled work is dropped when its turn
// comes, so neither reaches the engine. Work starts on a later turn of the
// event loop, never inside the caller (the paint pass).
class PageImageWorkQueue {
 public:
  using Work = std::function<QCoro::Task<void>()>;
  // What the work makes: a page image at this scale and inversion.
  struct Target {
    double scale = 0;
    bool invertColors = false;
    bool operator==(const Target&) const = default;
  };

  // Whether work for exactly this target is waiting or running; waiting work
  // takes the priority when it is more urgent.
  bool isScheduled(int pageNumber, const Target& target, PdfRenderPriority priority);
  // Queues the work, replacing the page's waiting work, whose cancelled
  // ticket it answers.
  std::shared_ptr<PageRenderTicket> enqueue(int pageNumber, PdfRenderPriority priority, const Target& target,
                                            std::shared_ptr<PageRenderTicket> ticket, Work work);
  size_t waitingCount() const { return _waiting.size(); }

 private:
  struct Piece {
    int pageNumber;
    PdfRenderPriority priority;
    Target target;
    std::shared_ptr<PageRenderTicket> ticket;
    Work work;
  };

  std::optional<Piece> takeMostUrgent();
  void startDraining();
  QCoro::Task<void> drain();

  std::vector<Piece> _waiting;
  // Cancelled work makes nothing: the page needs new work.
  static bool isLiveWorkFor(const Piece& piece, int pageNumber, const Target& target);

  // The running piece, without its work.
  std::optional<Piece> _running;
  bool _draining = false;
  tk::LifeGuard _life;
};
