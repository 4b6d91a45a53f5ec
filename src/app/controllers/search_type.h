#pragma once

// Which documents a text search looks through, in this order (the index is
// the position of its chip in the search view).
enum class SearchType {
  // The document of the active viewport.
  currentDocument,
  // The documents open as tabs, in tab order.
  opendDocument,
  // Every document of the study set.
  allDocument,
};
