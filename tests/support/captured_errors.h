#pragma once

// Collects what reaches tk::ErrorRouter while it lives, then puts the
// previous handler back.
#include "toolkit/async/error_router.h"

#include <QString>
#include <QStringList>

namespace tk::test {

class CapturedErrors {
 public:
  CapturedErrors()
      : _previous(ErrorRouter::setHandler([this](std::exception_ptr error, const QString& context) {
          messages.push_back(context + QStringLiteral(": ") + ErrorRouter::describe(error));
        })) {}
  CapturedErrors(const CapturedErrors&) = delete;
  CapturedErrors& operator=(const CapturedErrors&) = delete;
  ~CapturedErrors() { ErrorRouter::setHandler(std::move(_previous)); }

  QStringList messages;

 private:
  ErrorRouter::Handler _previous;
};

}  // namespace tk::test
