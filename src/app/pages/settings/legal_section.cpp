/*
 * Stacks a title and its paragraphs as word-wrapped labels, whose height therefore depends on the
 * width they are given.
 */
#include "pages/settings/legal_section.h"

#include <QLabel>
#include <QVBoxLayout>

LegalSection::LegalSection(const LegalSectionData& section, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 16);
  layout->setSpacing(6);
  auto* title = new QLabel(section.title, this);
  // The dialog's style sheet selects labels by this name and the paragraphs' name below, so
  // renaming either loses its colour there.
  title->setObjectName(QStringLiteral("legalSectionTitle"));
  QFont titleFont = title->font();
  titleFont.setWeight(QFont::ExtraBold);
  title->setFont(titleFont);
  title->setWordWrap(true);
  layout->addWidget(title);
  for (const QString& paragraph : section.paragraphs) {
    auto* text = new QLabel(paragraph, this);
    text->setObjectName(QStringLiteral("legalSectionParagraph"));
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);
  }
}
