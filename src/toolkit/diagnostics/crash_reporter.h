#pragma once

#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tk {

struct CrashReporterOptions {
  // https://<public key>@host/path; plain http only to this machine.
  QUrl endpoint;
  QString release;
  QString distribution;
  int maxBreadcrumbs = 100;
  // Every event passes it just before it is sent.
  std::function<Json(Json event)> beforeSend;
};

struct CrashBreadcrumb {
  QString message;
  QString category;
  QString level = QStringLiteral("info");
  QDateTime timestamp;
  Json data = Json::object();
};

// Our crash-report client: a scope of tags, contexts and a user, a ring of
// the latest breadcrumbs, and error events posted as JSON to the endpoint.
// The endpoint's user part is the project's public key; it travels in the
// X-Crash-Report-Key header, never in the address. UI thread only.
class CrashReporter {
 public:
  // Raises std::invalid_argument for an endpoint it may not post to.
  explicit CrashReporter(CrashReporterOptions options);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  void setTag(const QString& key, const QString& value);
  void setContext(const QString& key, Json value);
  // Nothing removes the user.
  void setUser(const std::optional<QString>& id);
  void addBreadcrumb(CrashBreadcrumb breadcrumb);

  // Posts one event with the scope and the breadcrumbs; the event's id when
  // the endpoint accepted it, nothing when it refused it or could not be
  // reached within 15 seconds.
  QCoro::Task<std::optional<QString>> captureException(QString type, QString message, QString stackTrace,
                                                       QMap<QString, QString> tags, QString level);

 private:
  Json buildEvent(const QString& eventId, const QString& type, const QString& message, const QString& stackTrace,
                  const QMap<QString, QString>& tags, const QString& level) const;

  CrashReporterOptions _options;
  QUrl _postAddress;
  QByteArray _publicKey;
  // Shared with requests in flight, which may outlive the client.
  std::shared_ptr<QNetworkAccessManager> _network;
  QMap<QString, QString> _tags;
  Json _contexts = Json::object();
  std::optional<QString> _user;
  std::deque<CrashBreadcrumb> _breadcrumbs;
};

}  // namespace tk
