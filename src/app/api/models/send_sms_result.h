#pragma once

#include "toolkit/json/json.h"

#include <QString>

// Whether the server sent a verification code, and its message.
struct SendSmsResult {
  bool success = true;
  QString message = QStringLiteral("验证码已发送");

  static SendSmsResult successful() { return {}; }
  // Null reads as sent. Success: "code" absent, null or 0, else "isSuccess"
  // true; the message defaults to "验证码已发送", also for a failure.
  static SendSmsResult fromJson(const tk::Json& body);
};
