/*
 * Keeps a stack of open routes and shows the page of the top one. An entry ties together a page, a
 * container scope and a promise; open() sets them up and close() ends all three. Observers are
 * told once the stack has changed, and an entry that leaves is closed after that. The destructor
 * still uses the container, which must therefore outlive the navigator.
 */
#include "toolkit/nav/navigator.h"

#include <algorithm>
#include <stdexcept>

namespace tk {

Navigator::Navigator(std::vector<RouteDefinition> routes, Container& container, QWidget* parent)
    : QStackedWidget(parent), _routes(std::move(routes)), _container(container) {}

// Routes close from the top down with an empty result, and observers are not told.
Navigator::~Navigator() {
  while (!_entries.empty()) {
    auto entry = std::move(_entries.back());
    _entries.pop_back();
    close(std::move(entry), {});
  }
}

const RouteDefinition& Navigator::definition(const QString& name) const {
  const auto found = std::ranges::find(_routes, name, &RouteDefinition::name);
  if (found == _routes.end()) throw std::invalid_argument("tk::Navigator: no route is named " + name.toStdString());
  return *found;
}

std::unique_ptr<Navigator::Entry> Navigator::open(const QString& name, std::any arguments) {
  const RouteDefinition& route = definition(name);
  auto entry = std::make_unique<Entry>();
  entry->settings = RouteSettings{name, std::move(arguments)};
  // The number gives each opening its own scope: home opened twice may get home#1 and home#2, so
  // closing one leaves the other's registrations.
  entry->scope = name + u'#' + QString::number(++_nextScope);
  try {
    {
      const Container::RouteScope scope = _container.openScope(entry->scope);
      if (route.binding) route.binding->dependencies(entry->settings);
    }
    entry->page = route.page(entry->settings);
  } catch (...) {
    _container.releaseScope(entry->scope);
    throw;
  }
  entry->result = std::make_shared<QPromise<std::any>>();
  entry->result->start();
  addWidget(entry->page);
  return entry;
}

void Navigator::close(std::unique_ptr<Entry> entry, const std::any& result) {
  removeWidget(entry->page);
  // Deleted from the event loop, so a page that called pop() itself can still return; its
  // destructor runs after the scope is released.
  entry->page->deleteLater();
  _container.releaseScope(entry->scope);
  entry->result->addResult(result);
  entry->result->finish();
}

QPixmap Navigator::pictureForTransition() const {
  QWidget* shown = currentWidget();
  return _transition && shown != nullptr ? shown->grab() : QPixmap();
}

void Navigator::showPage(QWidget* page, const QPixmap& covered) {
  setCurrentWidget(page);
  if (!covered.isNull()) _transition->slideIn(*page, covered);
}

QFuture<std::any> Navigator::pushNamed(const QString& name, std::any arguments) {
  const QPixmap covered = pictureForTransition();
  auto entry = open(name, std::move(arguments));
  // Points into a heap entry, so it stays valid when push_back() moves the vector's contents.
  const RouteSettings* previous = _entries.empty() ? nullptr : &_entries.back()->settings;
  QFuture<std::any> result = entry->result->future();
  showPage(entry->page, covered);
  _entries.push_back(std::move(entry));
  // Goes over a copy, so that an observer may add or remove observers while it is told.
  for (RouteObserver* observer : std::vector(_observers)) observer->didPush(&_entries.back()->settings, previous);
  return result;
}

QFuture<std::any> Navigator::pushReplacementNamed(const QString& name, std::any arguments) {
  if (_entries.empty()) return pushNamed(name, std::move(arguments));
  const QPixmap covered = pictureForTransition();
  auto entry = open(name, std::move(arguments));
  QFuture<std::any> result = entry->result->future();
  showPage(entry->page, covered);
  // The old entry is kept until the observers have read its settings; had open() raised, it would
  // still be on top.
  auto old = std::exchange(_entries.back(), std::move(entry));
  for (RouteObserver* observer : std::vector(_observers)) observer->didReplace(&_entries.back()->settings, &old->settings);
  close(std::move(old), {});
  return result;
}

void Navigator::pop(std::any result) {
  if (!canPop()) return;
  // Must come before the switch below, or it would show the page beneath.
  const QPixmap leaving = pictureForTransition();
  auto entry = std::move(_entries.back());
  _entries.pop_back();
  setCurrentWidget(_entries.back()->page);
  if (!leaving.isNull()) _transition->slideOut(*this, leaving);
  for (RouteObserver* observer : std::vector(_observers)) observer->didPop(&entry->settings, &_entries.back()->settings);
  close(std::move(entry), result);
}

QString Navigator::currentRouteName() const { return _entries.empty() ? QString() : _entries.back()->settings.name; }

void Navigator::addObserver(RouteObserver* observer) {
  if (std::ranges::find(_observers, observer) == _observers.end()) _observers.push_back(observer);
}

void Navigator::removeObserver(RouteObserver* observer) { std::erase(_observers, observer); }

}  // namespace tk
