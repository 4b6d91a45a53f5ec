#pragma once

#include <QString>

// A command that creates one card content. The mind map's text input
// withdraws such a creation when the user leaves the new content empty.
class CardContentCreation {
 public:
  virtual ~CardContentCreation() = default;

  virtual QString createdCardId() const = 0;
  virtual QString createdContentId() const = 0;
};
