/*
 * Downloads one poster and decodes it, throwing when a step fails. The address is resolved and
 * checked before a request is made, and all calls share one network manager whose replies may come
 * from disk.
 */
#include "pages/activity_center/poster_image_loader.h"

#include "api/http/http_client.h"
#include "base/app_paths.h"
#include "utils/external_url_policy.h"

#include <QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>

#include <memory>
#include <stdexcept>

namespace {

QCoro::Task<QNetworkAccessManager*> cachedNetwork() {
  static QNetworkAccessManager* network = nullptr;
  if (!network) {
    const QString folder = QDir(co_await AppPaths::dataDirectoryAsync()).filePath(QStringLiteral("activity_posters"));
    // Another call may have created the manager while this one was waiting for the directory, so
    // it is checked again; without that a second one would replace it.
    if (!network) {
      network = new QNetworkAccessManager;
      auto* cache = new QNetworkDiskCache(network);
      cache->setCacheDirectory(folder);
      network->setCache(cache);
    }
  }
  co_return network;
}

}  // namespace

QCoro::Task<QImage> PosterImageLoader::loadAsync(QString address) {
  const QUrl url = HttpClient::serverTransport().config().baseUrl.resolved(QUrl(address));
  if (!external_url_policy::isAllowed(url)) throw std::runtime_error("the poster address is not allowed");
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  // The reply is released with deleteLater rather than delete, since the coroutine may resume
  // inside the reply's own finished signal; this covers the throwing paths too.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply((co_await cachedNetwork())->get(request),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  // Waiting for a finished signal that has already been sent would never end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  // A missing status reads as 0 and so fails the range check.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
    throw std::runtime_error("the poster could not be fetched: " + reply->errorString().toStdString());
  }
  QImage image = QImage::fromData(reply->readAll());
  if (image.isNull()) throw std::runtime_error("the poster is no image");
  co_return image;
}
