#pragma once

#include "pages/command/command_edit_page.h"

// Deletes the page at a 1-based position of the page order, with the rows
// on it and every card that has an extract on it.
class CommandDeletePage : public CommandEditPage {
 public:
  CommandDeletePage(StudyDocument document, QStringList pageOrder, qint64 pageNumber)
      : CommandEditPage(std::move(document), std::move(pageOrder), pageNumber, std::nullopt, {}, std::nullopt) {}
};
