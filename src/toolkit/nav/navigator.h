#pragma once

#include "toolkit/di/container.h"
#include "toolkit/nav/route_definition.h"
#include "toolkit/nav/route_observer.h"
#include "toolkit/nav/slide_transition.h"

#include <QFuture>
#include <QPromise>
#include <QStackedWidget>

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

// A stack of named routes shown one at a time. Opening a route runs its
// binding inside a container scope of its own, then builds its page; closing
// it releases what that binding registered without the permanent mark.
class Navigator : public QStackedWidget {
 public:
  Navigator(std::vector<RouteDefinition> routes, Container& container, QWidget* parent = nullptr);
  ~Navigator() override;

  // The route's result when it is closed (an empty value when the navigator
  // goes first). Raises std::invalid_argument for an unknown name, and
  // whatever the binding or the page raises, having opened nothing.
  QFuture<std::any> pushNamed(const QString& name, std::any arguments = {});
  // Opens the route in place of the top one, which is closed without result.
  QFuture<std::any> pushReplacementNamed(const QString& name, std::any arguments = {});
  // Only when more than one route is open.
  bool canPop() const { return _entries.size() > 1; }
  void pop(std::any result = {});

  // Empty while no route is open.
  QString currentRouteName() const;
  qsizetype routeCount() const { return qsizetype(_entries.size()); }

  // How pages come and go; without one they switch at once.
  void setTransition(std::optional<SlideTransition> transition) { _transition = transition; }

  // The observer is not owned and must outlive the navigator or be removed.
  void addObserver(RouteObserver* observer);
  void removeObserver(RouteObserver* observer);

 private:
  struct Entry {
    RouteSettings settings;
    QString scope;
    QWidget* page = nullptr;
    std::shared_ptr<QPromise<std::any>> result;
  };

  const RouteDefinition& definition(const QString& name) const;
  std::unique_ptr<Entry> open(const QString& name, std::any arguments);
  void close(std::unique_ptr<Entry> entry, const std::any& result);
  // The shown page's picture while a transition needs one.
  QPixmap pictureForTransition() const;
  void showPage(QWidget* page, const QPixmap& covered);

  std::vector<RouteDefinition> _routes;
  Container& _container;
  std::vector<std::unique_ptr<Entry>> _entries;
  std::vector<RouteObserver*> _observers;
  quint64 _nextScope = 0;
  std::optional<SlideTransition> _transition;
};

}  // namespace tk
