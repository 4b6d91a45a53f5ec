#include "toolkit/storage/keyring_key_vault.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace tk {

namespace {

bool onApplicationThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// The key is read once per process, so a short nested wait is cheaper than
// making every caller of the store asynchronous. A job that does not finish
// in time deletes itself whenever it ends, and its answer is no longer heard.
template <typename Job, typename OnFinished>
void runWithin(Job* job, std::chrono::milliseconds timeout, OnFinished onFinished) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    onFinished(*job);
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

KeyringKeyVault::KeyringKeyVault(QString service, QString entry, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _entry(std::move(entry)), _timeout(timeout) {}

KeyVault::Lookup KeyringKeyVault::read() {
  if (!onApplicationThread()) return {};
  auto* job = new QKeychain::ReadPasswordJob(_service);
  job->setKey(_entry);
  Lookup lookup;
  runWithin(job, _timeout, [&lookup](const QKeychain::ReadPasswordJob& done) {
    if (done.error() == QKeychain::NoError) lookup = {Status::found, done.binaryData()};
    else if (done.error() == QKeychain::EntryNotFound) lookup = {Status::missing, {}};
  });
  return lookup;
}

bool KeyringKeyVault::write(const QByteArray& key) {
  if (!onApplicationThread()) return false;
  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setKey(_entry);
  job->setBinaryData(key);
  bool written = false;
  runWithin(job, _timeout,
                 [&written](const QKeychain::WritePasswordJob& done) { written = done.error() == QKeychain::NoError; });
  return written;
}

}  // namespace tk
