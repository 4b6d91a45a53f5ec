/*
 * Writes the outcome with all four keys present, an absent session or profile as an explicit null.
 */
#include "api/models/sign_in_result.h"

tk::Json SignInResult::toJson() const {
  tk::Json map = tk::Json::object();
  map["isSuccess"] = isSuccess;
  map["message"] = message.toStdString();
  map["session"] = session ? session->toJson() : tk::Json(nullptr);
  map["profile"] = profile ? profile->toJson() : tk::Json(nullptr);
  return map;
}
