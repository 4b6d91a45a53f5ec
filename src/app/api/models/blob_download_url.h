#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <vector>

// Where the bytes of one blob are fetched with a plain GET.
struct BlobDownloadUrl {
  QString blobId;
  QString downloadUrl;

  static BlobDownloadUrl fromJson(const tk::Json& map);
};

// The addresses of several blobs, in the server's order.
struct BlobDownloadUrlList {
  std::vector<BlobDownloadUrl> items;

  static BlobDownloadUrlList fromJson(const tk::Json& map);
};
