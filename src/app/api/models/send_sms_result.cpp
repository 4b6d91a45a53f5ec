/*
 * Decides from the answer's body whether the code was sent.
 */
#include "api/models/send_sms_result.h"

#include "api/models/model_json.h"

SendSmsResult SendSmsResult::fromJson(const tk::Json& body) {
  if (body.is_null()) return successful();
  SendSmsResult result;
  const tk::Json* code = model_json::present(body, "code");
  // A text "0" is not a number, so "isSuccess" decides then; a numeric 0 wins even over
  // "isSuccess" false.
  const bool codeIsZero = !code || (code->is_number() && code->get<double>() == 0.0);
  result.success = codeIsZero || tk::json::optionalBooleanAt(body, "isSuccess").value_or(false);
  result.message = model_json::textOr(body, "message", result.message);
  return result;
}
