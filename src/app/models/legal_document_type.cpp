/*
 * Picks the Chinese title; anything but userAgreement gives the privacy policy.
 */
#include "models/legal_document_type.h"

QString legalDocumentTitle(LegalDocumentType type) {
  return type == LegalDocumentType::userAgreement ? QStringLiteral("用户服务协议") : QStringLiteral("隐私政策");
}
