/*
 * Reads download addresses, one or a list; a missing or malformed "items" gives an empty list.
 */
#include "api/models/blob_download_url.h"

#include "api/models/sync_wire_reading.h"

BlobDownloadUrl BlobDownloadUrl::fromJson(const tk::Json& map) {
  using sync_wire_reading::textAt;
  return {textAt(map, "blobId"), textAt(map, "downloadUrl")};
}

BlobDownloadUrlList BlobDownloadUrlList::fromJson(const tk::Json& map) {
  BlobDownloadUrlList list;
  const auto items = map.is_object() ? map.find("items") : map.end();
  if (!map.is_object() || items == map.end() || !items->is_array()) return list;
  for (const auto& item : *items) {
    // Entries that are not objects are skipped, so positions can shift; match results by blobId,
    // not by index.
    if (item.is_object()) list.items.push_back(BlobDownloadUrl::fromJson(item));
  }
  return list;
}
