#pragma once

#include <QString>

#include <optional>

// Where new pages go, relative to the current page.
enum class AddPagePosition { before, after, end };

QString addPagePositionLabel(AddPagePosition position);
// The 1-based page number the first new page gets, for current page n of k.
int insertPageNumber(AddPagePosition position, int currentPage, int pageCount);

// What the add-page dialog answered.
struct AddPageRequest {
  // The tile "当前模板"; false for every other choice.
  bool useCurrentTemplate = false;
  AddPagePosition position = AddPagePosition::after;
  // Set for a picture only: true for the camera, false for the gallery.
  std::optional<bool> pictureFromCamera;
  bool importPdf = false;

  bool isTemplate() const { return !pictureFromCamera && !importPdf; }
};
