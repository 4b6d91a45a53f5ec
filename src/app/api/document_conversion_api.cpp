/*
 * Runs document conversions on the server: a file is uploaded to create a task, the task is
 * queried by its id, and the result is saved to a local path. Upload and download build their
 * transport requests themselves, because they need file handling, progress callbacks and longer
 * timeouts. Creating, querying and downloading translate transport errors through one function, so
 * callers see either a cancellation or a request exception with a message.
 */
#include "api/document_conversion_api.h"

#include "api/http/api_request_exception.h"
#include "api/http/http_client.h"
#include "api/http/server_transport.h"
#include "api/http/transport_error.h"
#include "api/document_import_exceptions.h"

#include <QUrl>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString kPrefix = QStringLiteral("/app-api/v1/document-conversions");

QString taskPath(const QString& taskId) { return kPrefix + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(taskId)); }

// A cancelled request is the user's cancel; any other transport failure
// carries the server's message when its answer has one.
[[noreturn]] void throwMapped(const TransportError& error) {
  if (error.kind() == TransportError::Kind::cancel) throw DocumentConversionCancelledException();
  QString message = QStringLiteral("文档转换请求失败");
  std::optional<int> status;
  // Without a response the default text stays and there is no status. A response with status 413
  // and {"message": "too large"} gives that text and 413; without a usable message only the status
  // is added.
  if (const auto& response = error.response()) {
    status = response->statusCode;
    const tk::Json* body = response->jsonObject();
    if (body && body->contains("message") && !(*body)["message"].is_null()) {
      message = tk::json::textForm((*body)["message"]);
    }
  }
  throw ApiRequestException(message, std::nullopt, status);
}

}  // namespace

// Accepts a task with or without an envelope: {"data": {"id": "7"}} gives {"id": "7"}, while
// {"id": "7"} is returned as it is, and so is a body whose data is no object.
tk::Json DocumentConversionApi::_unwrap(const tk::Json& body) {
  if (!body.is_object()) throw ApiRequestException(QStringLiteral("文档转换请求失败"));
  const auto data = body.find("data");
  if (data != body.end() && data->is_object()) return *data;
  return body;
}

QCoro::Task<DocumentConversionTask> DocumentConversionApi::createAsync(QString filePath, OnProgress onProgress,
                                                                      tk::CancelToken cancelToken) {
  TransportRequest request{.method = "POST", .path = kPrefix, .cancelToken = cancelToken};
  request.filePart = TransportRequest::FilePart{QStringLiteral("file"), filePath};
  // Sending the file may take 300 seconds but the answer only 30; the download below allows 300
  // for receiving instead.
  request.sendTimeout = 300s;
  request.receiveTimeout = 30s;
  request.onUploadProgress = std::move(onProgress);
  // Filled inside the try and read after it. throwMapped never returns, so past the catch it holds
  // a value.
  std::optional<TransportResponse> response;
  try {
    response = co_await HttpClient::serverTransport().send(std::move(request));
  } catch (const TransportError& error) {
    throwMapped(error);
  }
  // An answer without JSON becomes null here, which _unwrap rejects with an exception.
  co_return DocumentConversionTask::fromJson(_unwrap(response->json.value_or(tk::Json())));
}

QCoro::Task<DocumentConversionTask> DocumentConversionApi::getAsync(QString taskId, tk::CancelToken cancelToken) {
  std::optional<tk::Json> body;
  try {
    body = co_await HttpClient::getAsync(taskPath(taskId), cancelToken);
  } catch (const TransportError& error) {
    throwMapped(error);
  }
  co_return DocumentConversionTask::fromJson(HttpClient::unwrapData(*body));
}

QCoro::Task<> DocumentConversionApi::downloadAsync(QString taskId, QString targetPath, OnProgress onProgress,
                                                   tk::CancelToken cancelToken) {
  TransportRequest request{.method = "GET", .path = taskPath(taskId) + QStringLiteral("/file"),
                           .cancelToken = cancelToken};
  request.receiveTimeout = 300s;
  request.onDownloadProgress = std::move(onProgress);
  // The body goes to this path, so the response is not used afterwards.
  request.saveBodyTo = targetPath;
  try {
    co_await HttpClient::serverTransport().send(std::move(request));
  } catch (const TransportError& error) {
    throwMapped(error);
  }
}

QCoro::Task<> DocumentConversionApi::deleteAsync(QString taskId) { co_await HttpClient::deleteAsync(taskPath(taskId)); }
