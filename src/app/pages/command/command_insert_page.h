#pragma once

#include "pages/command/command_edit_page.h"

// Inserts a page at a 1-based position and the additional pages right
// after it; the first page copies the margins of the template page.
class CommandInsertPage : public CommandEditPage {
 public:
  CommandInsertPage(StudyDocument document, QStringList pageOrder, ExPage newPage, qint64 pageNumber,
                    std::vector<ExPage> additionalPages = {}, std::optional<QString> templatePageKey = std::nullopt)
      : CommandEditPage(std::move(document), std::move(pageOrder), pageNumber, std::move(newPage),
                        std::move(additionalPages), std::move(templatePageKey)) {}
};
