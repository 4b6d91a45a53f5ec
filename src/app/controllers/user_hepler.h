#pragma once

#include <QCoroTask>

// Creates the account controllers at start-up.
class UserHepler {
 public:
  // recoverOnline: whether the signed-in account may be restored online.
  static QCoro::Task<> initAsync(bool recoverOnline);
};
