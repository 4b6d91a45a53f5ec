// One device of the two-device sync tests and benchmark: an installation of
// the app with a data folder of its own, signed in to the loopback test
// server, driven by one command a line on its input and answering each with
// one line. Its settings live where its environment (XDG_CONFIG_HOME) says.
//
//   sync_device_child <server base> <CA file> <timing scale>
//
//   create <set> <card> <title>  a set with one card, its sync switched on,
//                                synced, the hub followed: "ready"
//   download <set>               its cloud copy brought here, the hub
//                                followed: "ready"
//   retitle <card> <title>       the card's title written through its
//                                repository: "edited <ms since the epoch>"
//   title <card>                 "title <title>"
//   settled <set>                "settled <pending rows> <status name>"
//   reopen <set>                 the sync of opening the set: "reopened"
//
// Anything that goes wrong answers "error <what>".
#include "database/db_helper.h"
#include "database/repos/doc_card_repos.h"
#include "database/repos/study_set_repos.h"
#include "services/sync/sync_local_store.h"
#include "support/sync_installation.h"
#include "utils/study_set_owners.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

using tk::test::SyncInstallation;

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

void say(const QString& line) {
  std::cout << line.toStdString() << std::endl;
}

std::shared_ptr<tk::SqliteWorker> database() { return await(DBHelper::instance().database()); }

std::optional<DocCard> cardOf(const QString& cardId) {
  const auto db = database();
  return await(DocCardRepos().getAsync(cardId, *db));
}

QString createSetWithCard(SyncInstallation& device, const QString& studySetId, const QString& cardId,
                          const QString& title) {
  const QString dir = QDir(device.dataPath()).filePath("study_sets/" + studySetId);
  QDir().mkpath(dir);
  const auto db = database();
  await(db->execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                    "VALUES (?, '两台设备', ?, ?, '[]', 0, 0)",
                    {studySetId.toStdString(), dir.toStdString(),
                     StudySetOwners::currentOwnerAccountId().toStdString()}));
  DocCard card{.id = cardId, .studysetId = studySetId, .title = {title}};
  if (!await(DocCardRepos().insertAsync(card, *db))) return QStringLiteral("error the card was not stored");
  auto& engine = StudySetSyncService::instance();
  await(engine.enableStudySetAsync(*await(StudySetRepos().getAsync(studySetId))));
  if (!device.awaitStatus(studySetId, StudySetSyncStatus::synced)) return QStringLiteral("error the set did not sync");
  return device.startSyncAndAwaitHub() ? QStringLiteral("ready") : QStringLiteral("error no hub");
}

QString download(SyncInstallation& device, const QString& studySetId) {
  auto& engine = StudySetSyncService::instance();
  const auto copies = await(engine.refreshCloudStudySetsAsync());
  const auto copy = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c.studySetId == studySetId; });
  if (copy == copies.end()) return QStringLiteral("error no such cloud copy");
  await(engine.downloadCloudStudySetAsync(*copy));
  return device.startSyncAndAwaitHub() ? QStringLiteral("ready") : QStringLiteral("error no hub");
}

QString retitle(const QString& cardId, const QString& title) {
  std::optional<DocCard> card = cardOf(cardId);
  if (!card) return QStringLiteral("error no such card");
  card->title = {title};
  card->lastUpdateTime = QDateTime::currentDateTime();
  const auto db = database();
  if (!await(DocCardRepos().updateAsync(*card, *db))) return QStringLiteral("error the card was not written");
  return QStringLiteral("edited %1").arg(QDateTime::currentMSecsSinceEpoch());
}

QString settled(const QString& studySetId) {
  const qint64 pending = await(SyncLocalStore().countPendingChangesAsync(studySetId));
  const SyncStudySetSetting setting = await(StudySetSyncService::instance().getSettingAsync(studySetId));
  return QStringLiteral("settled %1 %2").arg(pending).arg(studySetSyncStatusName(setting.lastSyncStatus));
}

QString answer(SyncInstallation& device, const QStringList& words) {
  const QString command = words.value(0);
  if (command == QLatin1String("create") && words.size() == 4) return createSetWithCard(device, words[1], words[2], words[3]);
  if (command == QLatin1String("download") && words.size() == 2) return download(device, words[1]);
  if (command == QLatin1String("retitle") && words.size() == 3) return retitle(words[1], words[2]);
  if (command == QLatin1String("title") && words.size() == 2) {
    const std::optional<DocCard> card = cardOf(words[1]);
    return card ? QStringLiteral("title ") + card->title.join(u' ') : QStringLiteral("error no such card");
  }
  if (command == QLatin1String("settled") && words.size() == 2) return settled(words[1]);
  if (command == QLatin1String("reopen") && words.size() == 2) {
    device.reopen(words[1]);
    return QStringLiteral("reopened");
  }
  return QStringLiteral("error unknown command ") + words.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
  // The stream keeps a buffer of its own, which tells what is left to read.
  std::ios::sync_with_stdio(false);
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 4) {
    say(QStringLiteral("usage: sync_device_child <server base> <CA file> <timing scale>"));
    return 64;
  }
  SyncInstallation device(arguments[1], arguments[2], arguments[3].toDouble());
  // Commands are read between turns of the loop, so the hub's notices and
  // the automatic pushes go on while the device waits for the next one.
  QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    // Lines that came together wait in the stream's buffer, not in the
    // descriptor the notifier watches.
    do {
      std::string line;
      if (!std::getline(std::cin, line)) {
        input.setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      const QStringList words = QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts);
      try {
        say(answer(device, words));
      } catch (const std::exception& error) {
        say(QStringLiteral("error ") + QString::fromUtf8(error.what()).simplified());
      }
    } while (std::cin.rdbuf()->in_avail() > 0);
  });
  return app.exec();
}
