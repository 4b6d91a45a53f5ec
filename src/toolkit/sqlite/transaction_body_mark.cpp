/*
 * Keeps, per thread, the mark of the innermost running body: entering saves the previous mark and
 * leaving restores it, so stretches must nest.
 */
#include "toolkit/sqlite/transaction_body_mark.h"

namespace tk {

namespace {
thread_local TransactionBodyMark* innermostMark = nullptr;
}

TransactionBodyMark* TransactionBodyMark::innermost() { return innermostMark; }

void TransactionBodyMark::Stretch::enter() {
  _previous = innermostMark;
  innermostMark = _mark;
  if (_mark) ++_mark->_running;
}

void TransactionBodyMark::Stretch::leave() {
  if (_mark) --_mark->_running;
  innermostMark = _previous;
}

}  // namespace tk
