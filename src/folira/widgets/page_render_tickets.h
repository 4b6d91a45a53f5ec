#pragma once

#include "folira/widgets/page_render_ticket.h"

#include <map>
#include <memory>
#include <vector>

// The unfinished page-image work of every page, so that a page leaving the
// view's neighbourhood can call all of it off. Work that finishes takes its
// ticket out again: the lists hold only what may still run, however long
// the user zooms on one page.
class PageRenderTickets {
 public:
  using Ticket = std::shared_ptr<PageRenderTicket>;

  void add(int pageNumber, Ticket ticket);
  void finished(int pageNumber, const Ticket& ticket);
  // Cancels the page's tickets and forgets them.
  void cancelPage(int pageNumber);
  void cancelAll();
  size_t countForPage(int pageNumber) const;

 private:
  std::map<int, std::vector<Ticket>> _tickets;
};
