#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

// A file posted as a multipart form to an object-storage address that the
// server issued. The address may name any host, so the request goes on a
// connection of its own without the account's bearer token. Raises
// FileSystemError when the file cannot be read and TransportError for no
// answer or one outside 2xx.
class StorageFormUpload {
 public:
  using Fields = std::vector<std::pair<const char*, QString>>;
  // (bytes sent, total bytes; 0 or less when unknown)
  using SendProgress = std::function<void(qint64 sent, qint64 total)>;

  // The text fields in their order, then "file" with the file's own name.
  static QCoro::Task<> postAsync(QUrl url, Fields fields, QString filePath, QString mimeType,
                                 SendProgress onSendProgress);
};
