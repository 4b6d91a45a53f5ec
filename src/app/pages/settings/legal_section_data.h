#pragma once

#include "models/legal_document_type.h"

#include <QList>
#include <QString>
#include <QStringList>

// One titled section of a legal document, its paragraphs in reading order.
struct LegalSectionData {
  QString title;
  QStringList paragraphs;
};

const QList<LegalSectionData>& userAgreementSections();
const QList<LegalSectionData>& privacyPolicySections();
const QList<LegalSectionData>& legalSections(LegalDocumentType type);
