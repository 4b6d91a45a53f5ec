#pragma once

// The short notices the user sees, as tests wait for them: the bars at the
// top (Messager) and the study list's centred toast (HomeToast), on the
// overlay layer of any window. Each notice answers one wait only, so two
// equal texts shown one after the other are two notices to wait for.
#include "pages/home/home_toast.h"
#include "support/eventually.h"
#include "toolkit/ui/overlay_host.h"
#include "widgets/messager.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tk::test {

class ShownNotices {
 public:
  enum class Match { whole, start };

  struct Notice {
    QWidget* widget;
    QString text;
  };

  // The notices on screen now, the oldest first.
  static std::vector<Notice> onScreen() {
    std::vector<Notice> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      const OverlayHost* host = OverlayHost::of(window);
      if (!host) continue;
      for (QWidget* overlay : host->overlays()) {
        if (overlay->isHidden()) continue;
        if (auto* bar = dynamic_cast<Messager*>(overlay)) shown.push_back({bar, bar->text()});
        if (auto* toast = dynamic_cast<HomeToast*>(overlay)) shown.push_back({toast, toast->message()});
      }
    }
    return shown;
  }
  static QStringList textsOnScreen() {
    QStringList texts;
    for (const Notice& notice : onScreen()) texts << notice.text;
    return texts;
  }

  // Waits for a notice not waited for before whose text is the given one,
  // or starts with it.
  ::testing::AssertionResult await(const QString& text, Match match = Match::whole) {
    QWidget* found = nullptr;
    auto appeared = eventually([&] { return (found = _firstNew(text, match)) != nullptr; }, "the notice");
    if (!appeared) return appeared << " “" << text.toStdString() << "”; on screen: "
                                   << textsOnScreen().join(" | ").toStdString();
    _awaited.emplace_back(found);
    return ::testing::AssertionSuccess();
  }

  // True when no notice other than those waited for shows up in that time.
  bool noneNewWithin(int millis) {
    return !QTest::qWaitFor([&] { return _firstNew(QString(), Match::start) != nullptr; }, millis);
  }

 private:
  QWidget* _firstNew(const QString& text, Match match) const {
    for (const Notice& notice : onScreen()) {
      const bool fits = match == Match::whole ? notice.text == text : notice.text.startsWith(text);
      const bool awaited = std::any_of(_awaited.begin(), _awaited.end(),
                                       [&](const QPointer<QWidget>& seen) { return seen == notice.widget; });
      if (fits && !awaited) return notice.widget;
    }
    return nullptr;
  }

  // A notice deleted since no longer answers: its pointer turns null.
  std::vector<QPointer<QWidget>> _awaited;
};

}  // namespace tk::test
