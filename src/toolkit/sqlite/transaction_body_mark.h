#pragma once

namespace tk {

// Tells whether code of one database's transaction body runs on this thread
// right now, so that the database can refuse a statement the body issues on
// it instead of the transaction: that statement would wait for the very
// transaction that waits for it. A body stops counting while it waits for
// anything, so that code beside it may queue statements meanwhile.
class TransactionBodyMark {
 public:
  bool isRunning() const { return _running > 0; }

  // The mark of the body whose code runs innermost on this thread, or null.
  static TransactionBodyMark* innermost();

  // One stretch of a body's code, from a resumption to the next suspension.
  class Stretch {
   public:
    explicit Stretch(TransactionBodyMark* mark) : _mark(mark) {}
    void enter();
    void leave();

   private:
    TransactionBodyMark* _mark;
    TransactionBodyMark* _previous = nullptr;
  };

  // A stretch for the extent of a C++ scope.
  class Scope {
   public:
    explicit Scope(TransactionBodyMark& mark) : _stretch(&mark) { _stretch.enter(); }
    ~Scope() { _stretch.leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Stretch _stretch;
  };

 private:
  int _running = 0;
};

}  // namespace tk
