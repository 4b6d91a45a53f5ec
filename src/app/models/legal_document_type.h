#pragma once

#include <QString>

// The two legal documents the application shows.
enum class LegalDocumentType { userAgreement, privacyPolicy };

// "用户服务协议" or "隐私政策".
QString legalDocumentTitle(LegalDocumentType type);
