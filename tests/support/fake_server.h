#pragma once

// Starts the loopback test server of tests/fake_server/ for one test: a
// child process on 127.0.0.1 with ports of its own, which ends by itself
// when the test forgets it. The control API resets, seeds, injects faults
// and reads the request log.
#include "support/program_folder.h"
#include "toolkit/json/json.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tk::test {

class FakeServer {
 public:
  FakeServer() {
    _process.setProgram(QStringLiteral("/usr/bin/python3"));
    _process.setArguments({fromProgramFolder(VORAZO_FAKE_SERVER), "--lifetime", "240", "--idle", "60"});
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start();
    if (!_process.waitForStarted(10000)) throw std::runtime_error("the fake server did not start");
    QByteArray line;
    for (int waited = 0; !line.contains('\n') && waited < 300; ++waited) {
      _process.waitForReadyRead(100);
      line += _process.readAllStandardOutput();
    }
    const auto ports = tk::json::tryParse(line.trimmed().toStdString());
    if (!ports) throw std::runtime_error("the fake server gave no ports: " + line.toStdString());
    _ports = *ports;
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;
  ~FakeServer() {
    _process.terminate();
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(2000);
  }

  int port(const char* listener) const { return _ports.at(listener).get<int>(); }
  QString caFile() const { return QString::fromStdString(_ports.at("ca").get<std::string>()); }
  // The listener's address; tls asks for https on a listener that is not
  // TLS itself (a TLS handshake that is never answered).
  QString base(const char* listener = "api", bool tls = false) const {
    tls = tls || QByteArray(listener) == "api_tls" || QByteArray(listener) == "badtls";
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(port(listener));
  }

  tk::Json control(const QString& name, const tk::Json& body = tk::Json::object()) {
    QNetworkRequest request(QUrl(base() + "/__test/" + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = _network.post(request, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return tk::json::tryParse(answer.toStdString()).value_or(tk::Json());
  }
  void fault(const tk::Json& fault) { control("faults", fault); }
  // A cloud copy of the set in the account's name, this device bound to it:
  // the server takes pushes only into such a copy.
  void bindCloudCopy(const QString& phone, const QString& studySetId, const QString& deviceId) {
    control("syncCopies", tk::Json::array({{{"phone", phone.toStdString()},
                                            {"studySetId", studySetId.toStdString()},
                                            {"name", "集"},
                                            {"bindings", {{deviceId.toStdString(), "enabled"}}}}}));
  }
  tk::Json requests() { return control("requests"); }
  // The logged requests to one path.
  std::vector<tk::Json> requestsTo(const std::string& path, const char* listener = nullptr) {
    std::vector<tk::Json> found;
    for (const auto& entry : requests()) {
      if (entry["path"] == path && (!listener || entry["listener"] == listener)) found.push_back(entry);
    }
    return found;
  }
  QString smsCodeOf(const std::string& phone) {
    const tk::Json codes = control("sms");
    return codes.contains(phone) ? QString::fromStdString(codes[phone].get<std::string>()) : QString();
  }

 private:
  QProcess _process;
  tk::Json _ports;
  QNetworkAccessManager _network;
};

}  // namespace tk::test
