/*
 * Keeps a list of tickets per page and drops a page's entry with its last ticket, so the map holds
 * no empty lists.
 */
#include "folira/widgets/page_render_tickets.h"

#include <algorithm>

void PageRenderTickets::add(int pageNumber, Ticket ticket) { _tickets[pageNumber].push_back(std::move(ticket)); }

void PageRenderTickets::finished(int pageNumber, const Ticket& ticket) {
  const auto page = _tickets.find(pageNumber);
  if (page == _tickets.end()) return;
  // Compares shared pointers, so just this very ticket goes.
  std::erase(page->second, ticket);
  if (page->second.empty()) _tickets.erase(page);
}

void PageRenderTickets::cancelPage(int pageNumber) {
  const auto page = _tickets.find(pageNumber);
  if (page == _tickets.end()) return;
  // Taken out of the map before cancelling, so a call back into this class during a cancel cannot
  // change the list being walked.
  const std::vector<Ticket> tickets = std::move(page->second);
  _tickets.erase(page);
  for (const Ticket& ticket : tickets) ticket->cancel();
}

void PageRenderTickets::cancelAll() {
  const auto tickets = std::move(_tickets);
  // A moved-from map is valid but its content unspecified, hence the clear.
  _tickets.clear();
  for (const auto& [pageNumber, list] : tickets)
    for (const Ticket& ticket : list) ticket->cancel();
}

size_t PageRenderTickets::countForPage(int pageNumber) const {
  const auto page = _tickets.find(pageNumber);
  return page == _tickets.end() ? 0 : page->second.size();
}
