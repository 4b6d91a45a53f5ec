/*
 * Listens on a free port, gathers each connection's bytes until one whole request is there, then
 * records it, replies and closes the connection. All of this happens in socket signals, so the
 * event loop must turn for a request to be served; waitForRequests does that for the test. The
 * status is read when the reply is written, so setStatus affects requests completed after it.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 for tests: it records every request and
// answers each with the status the test chose and an empty body.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace tk::test {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) serve(socket);
    });
  }

  QString url(const QString& path = QStringLiteral("/"), const QString& userInfo = {}) const {
    const QString user = userInfo.isEmpty() ? QString() : userInfo + u'@';
    return QStringLiteral("http://") + user + QStringLiteral("127.0.0.1:") + QString::number(_server.serverPort()) + path;
  }

  void setStatus(int status) { _status = status; }
  const QList<RecordedRequest>& requests() const { return _requests; }

  // Runs the event loop until that many requests have arrived.
  bool waitForRequests(qsizetype count, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (_requests.size() < count && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Counts requests since the server was made, not since this call, and more than asked for also
    // passes.
    return _requests.size() >= count;
  }

 private:
  void serve(QTcpSocket* socket) {
    // Shared with the lambda so that bytes survive from one readyRead to the next; a request may
    // arrive in several pieces.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      RecordedRequest request;
      const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
      const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
      request.method = requestLine.value(0);
      request.path = requestLine.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      // Without the header this is 0, so a request with no body is complete at the blank line.
      const qsizetype length = request.headers.value("content-length").toLongLong();
      // The 4 is the blank line's "\r\n\r\n": with headerEnd 60 and a length of 10, it waits for
      // 74 bytes.
      if (buffer->size() < headerEnd + 4 + length) return;
      request.body = buffer->mid(headerEnd + 4, length);
      _requests.push_back(request);
      socket->write("HTTP/1.1 " + QByteArray::number(_status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      // Closes only once the pending reply has been written; the disconnected signal then deletes
      // the socket.
      socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  QTcpServer _server;
  int _status = 200;
  QList<RecordedRequest> _requests;
};

}  // namespace tk::test
