#pragma once

#include "api/models/document_conversion_task.h"
#include "toolkit/async/cancel_token.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// The server's Office conversion tasks. A cancelled request raises
// DocumentConversionCancelledException; a failed one ApiRequestException
// with the server's message or "文档转换请求失败".
class DocumentConversionApi {
 public:
  // (bytes done, bytes in all; 0 or less when unknown)
  using OnProgress = std::function<void(qint64, qint64)>;

  // Uploads the file as a new task.
  static QCoro::Task<DocumentConversionTask> createAsync(QString filePath, OnProgress onProgress,
                                                         tk::CancelToken cancelToken);
  static QCoro::Task<DocumentConversionTask> getAsync(QString taskId, tk::CancelToken cancelToken);
  // Writes the converted PDF into targetPath.
  static QCoro::Task<> downloadAsync(QString taskId, QString targetPath, OnProgress onProgress,
                                     tk::CancelToken cancelToken);
  static QCoro::Task<> deleteAsync(QString taskId);

 private:
  static tk::Json _unwrap(const tk::Json& body);
};
