#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>

// Activity posters, fetched through a disk cache in the data directory. The
// address comes from the server and may name any host, so the request
// carries no credential of the account; a relative address is taken from
// the server's base address. Raises std::runtime_error when the address is
// not allowed, the answer is not 2xx or its bytes are no image.
class PosterImageLoader {
 public:
  static QCoro::Task<QImage> loadAsync(QString address);
};
