/*
 * Reads the server's deletion preview leniently: a null body gives zero counts and an empty
 * warning.
 */
#include "api/models/delete_account_preview.h"

#include "api/models/model_json.h"

DeleteAccountPreview DeleteAccountPreview::fromJson(const tk::Json& body) {
  if (body.is_null()) return {};
  // Falls back to the body itself, so {"data":{...}} and the bare object read alike.
  const tk::Json* data = model_json::present(body, "data");
  const tk::Json& map = data ? *data : body;
  DeleteAccountPreview preview;
  preview.localStudySetCount = tk::json::optionalIntegerAt(map, "localStudySetCount").value_or(0);
  preview.localDocumentCount = tk::json::optionalIntegerAt(map, "localDocumentCount").value_or(0);
  preview.warningText = model_json::textOr(map, "warningText");
  return preview;
}
