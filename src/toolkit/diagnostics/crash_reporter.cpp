/*
 * Turns a reported exception into one JSON event and posts it over HTTP. The constructor validates
 * the endpoint and splits it into an address without user info and a key for the request header.
 * The setters and addBreadcrumb gather state that buildEvent merges with the arguments of
 * captureException. The event is complete before the coroutine first suspends, so later changes to
 * that state do not reach a request already under way.
 */
#include "toolkit/diagnostics/crash_reporter.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <stdexcept>

namespace tk {

namespace {

constexpr int kTimeoutMs = 15000;

bool isThisMachine(const QString& host) {
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QUrl checkedPostAddress(const QUrl& endpoint) {
  const bool secure = endpoint.scheme() == QLatin1String("https");
  const bool local = endpoint.scheme() == QLatin1String("http") && isThisMachine(endpoint.host());
  if (!endpoint.isValid() || endpoint.host().isEmpty() || (!secure && !local)) {
    throw std::invalid_argument("tk::CrashReporter: the endpoint must be an https address");
  }
  QUrl address = endpoint;
  // Removes user name and password together, so the key has to be read from the original endpoint,
  // as the constructor does.
  address.setUserInfo(QString());
  return address;
}

// An invalid time, such as the default one of a breadcrumb, gives an empty text.
QString timestampText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

Json framesOf(const QString& stackTrace) {
  Json frames = Json::array();
  for (const QString& line : stackTrace.split(u'\n', Qt::SkipEmptyParts)) {
    frames.push_back({{"function", toJson(line.trimmed())}});
  }
  return frames;
}

}  // namespace

// Members are initialised in their declaration order: _options must stay ahead of _postAddress and
// _publicKey, which read the moved-in copy. A refused endpoint throws before the network manager
// is created.
CrashReporter::CrashReporter(CrashReporterOptions options)
    : _options(std::move(options)),
      _postAddress(checkedPostAddress(_options.endpoint)),
      _publicKey(_options.endpoint.userName().toUtf8()),
      _network(std::make_shared<QNetworkAccessManager>()) {}

CrashReporter::~CrashReporter() = default;

void CrashReporter::setTag(const QString& key, const QString& value) { _tags.insert(key, value); }

void CrashReporter::setContext(const QString& key, Json value) { _contexts[key.toStdString()] = std::move(value); }

void CrashReporter::setUser(const std::optional<QString>& id) { _user = id; }

void CrashReporter::addBreadcrumb(CrashBreadcrumb breadcrumb) {
  // Trimming after the insertion makes a limit of zero or less keep nothing; with a limit of 100,
  // the 101st breadcrumb pushes out the oldest.
  _breadcrumbs.push_back(std::move(breadcrumb));
  while (int(_breadcrumbs.size()) > std::max(0, _options.maxBreadcrumbs)) _breadcrumbs.pop_front();
}

Json CrashReporter::buildEvent(const QString& eventId, const QString& type, const QString& message,
                               const QString& stackTrace, const QMap<QString, QString>& tags,
                               const QString& level) const {
  Json allTags = Json::object();
  for (auto tag = _tags.begin(); tag != _tags.end(); ++tag) allTags[tag.key().toStdString()] = toJson(tag.value());
  // Written after the scope's tags, so a tag of this call wins over one with the same key.
  for (auto tag = tags.begin(); tag != tags.end(); ++tag) allTags[tag.key().toStdString()] = toJson(tag.value());
  Json breadcrumbs = Json::array();
  for (const CrashBreadcrumb& crumb : _breadcrumbs) {
    breadcrumbs.push_back({{"timestamp", toJson(timestampText(crumb.timestamp))},
                           {"category", toJson(crumb.category)},
                           {"level", toJson(crumb.level)},
                           {"message", toJson(crumb.message)},
                           {"data", crumb.data}});
  }
  Json event = {{"event_id", toJson(eventId)},
                {"timestamp", toJson(timestampText(QDateTime::currentDateTimeUtc()))},
                {"platform", "native"},
                {"level", toJson(level)}};
  if (!_options.release.isEmpty()) event["release"] = toJson(_options.release);
  if (!_options.distribution.isEmpty()) event["dist"] = toJson(_options.distribution);
  event["tags"] = allTags;
  event["contexts"] = _contexts;
  if (_user) event["user"] = {{"id", toJson(*_user)}};
  event["breadcrumbs"] = breadcrumbs;
  event["exception"] = {{"values", Json::array({{{"type", toJson(type)},
                                                 {"value", toJson(message)},
                                                 {"stacktrace", {{"frames", framesOf(stackTrace)}}}}})}};
  return event;
}

QCoro::Task<std::optional<QString>> CrashReporter::captureException(QString type, QString message, QString stackTrace,
                                                                    QMap<QString, QString> tags, QString level) {
  const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
  Json event = buildEvent(eventId, type, message, stackTrace, tags, level);
  // The hook's result replaces the event, but the caller still gets the id made above, even if the
  // hook changed event_id.
  if (_options.beforeSend) event = _options.beforeSend(std::move(event));

  QNetworkRequest request(_postAddress);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("X-Crash-Report-Key", _publicKey);
  // A timeout aborts the reply, which still emits finished, so the wait below ends with an error
  // set.
  request.setTransferTimeout(kTimeoutMs);
  // Destroying the manager would delete its replies. This copy in the coroutine frame keeps it
  // alive, and no member is touched after the wait.
  const std::shared_ptr<QNetworkAccessManager> network = _network;
  QPointer<QNetworkReply> reply = network->post(request, QByteArray::fromStdString(event.dump()));
  co_await qCoro(reply.get(), &QNetworkReply::finished);
  // The QPointer is null if the reply was deleted during the wait.
  if (!reply) co_return std::nullopt;
  // Deferred deletion, because the coroutine may be resuming inside the reply's own signal and
  // still reads the reply below.
  reply->deleteLater();
  // Without an HTTP answer the attribute is missing and toInt gives 0, which fails the range test.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) co_return std::nullopt;
  co_return eventId;
}

}  // namespace tk
