#pragma once

#include "pages/settings/legal_section_data.h"

#include <QWidget>

// One section of a legal document: its title, then its paragraphs.
class LegalSection : public QWidget {
 public:
  explicit LegalSection(const LegalSectionData& section, QWidget* parent = nullptr);
};
