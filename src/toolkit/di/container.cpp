/*
 * Keeps one entry per type, holding an instance or the factory that will make it, and runs the
 * controllers' hooks as entries come and go. store() files an entry under a fresh order number,
 * initialise() runs its onInit(), and release() closes entries already taken out of the map. Hooks
 * and factories may call back into the container, so after running one the code looks the entry up
 * again by type and order instead of keeping a reference.
 */
#include "toolkit/di/container.h"

#include <QCoreApplication>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace tk {

namespace {

// Holds the container's last reference to a released QObject controller
// until the event loop deletes the holder.
class DeferredRelease : public QObject {
 public:
  // Deleting the holder drops just this reference; a controller that others still share lives on.
  explicit DeferredRelease(std::shared_ptr<void> instance) : _instance(std::move(instance)) {}

 private:
  std::shared_ptr<void> _instance;
};

}  // namespace

Container& Container::instance() {
  static auto* const container = new Container();
  return *container;
}

Container::~Container() {
  std::vector<Entry> all;
  for (auto& [type, entry] : _entries) all.push_back(std::move(entry));
  _entries.clear();
  release(std::move(all), Release::now);
}

Container::RouteScope Container::openScope(const QString& routeName) {
  _openScopes.push_back(routeName);
  return RouteScope(*this);
}

// Drops the innermost scope whichever RouteScope is ending, so scopes must end in the reverse
// order of their opening.
void Container::closeScope() { _openScopes.pop_back(); }

// The name must not be empty: permanent entries and those registered outside every scope carry an
// empty route and would match.
void Container::releaseScope(const QString& routeName) {
  std::vector<Entry> released;
  std::erase_if(_entries, [&](auto& item) {
    if (item.second.routeName != routeName) return false;
    released.push_back(std::move(item.second));
    return true;
  });
  release(std::move(released), Release::deferQObjects);
}

std::string Container::typeName(std::type_index type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free as the deleter. When it fails, the mangled
  // name is given instead.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? demangled.get() : type.name();
}

quint64 Container::store(std::type_index type, std::shared_ptr<void> instance,
                         std::function<std::shared_ptr<void>()> factory, bool permanent, bool releaseLater,
                         Lifecycle lifecycle) {
  Entry entry;
  entry.lifecycle = lifecycle;
  entry.instance = std::move(instance);
  entry.factory = std::move(factory);
  entry.permanent = permanent;
  entry.releaseLater = releaseLater;
  // The number also identifies the registration: replacing a type gives it a new one, so entryOf()
  // with the old number finds nothing.
  const quint64 order = _nextOrder++;
  entry.order = order;
  if (!permanent && !_openScopes.empty()) entry.routeName = _openScopes.back();
  std::vector<Entry> replaced;
  if (auto found = _entries.find(type); found != _entries.end()) {
    // The new entry is in place before the old one is released, so an onClose() that looks up this
    // type meets the replacement, whose onInit() has not run yet.
    replaced.push_back(std::exchange(found->second, std::move(entry)));
  } else {
    _entries.emplace(type, std::move(entry));
  }
  release(std::move(replaced), Release::deferQObjects);
  return order;
}

Container::Entry* Container::entryOf(std::type_index type, quint64 order) {
  const auto found = _entries.find(type);
  return found != _entries.end() && found->second.order == order ? &found->second : nullptr;
}

void Container::initialise(std::type_index type, quint64 order, const std::shared_ptr<void>& instance,
                           void (*init)(void*)) {
  // The instance is findable during onInit(), so controllers that find each
  // other there meet the one instance. A failed onInit() takes it back: a
  // put() is then unregistered, a factory's type prepared again.
  try {
    init(instance.get());
  } catch (...) {
    // onInit() may have removed or replaced its own registration before failing; then there is
    // nothing left to take back.
    if (Entry* entry = entryOf(type, order); entry && entry->instance == instance) {
      if (entry->factory) {
        entry->instance.reset();
      } else {
        _entries.erase(type);
      }
    }
    throw;
  }
}

std::shared_ptr<void> Container::findInstance(std::type_index type) {
  const auto found = _entries.find(type);
  if (found == _entries.end()) throw ContainerError("tk::Container: " + typeName(type) + " is not registered");
  if (found->second.instance) return found->second.instance;
  return create(type, found->second);
}

std::shared_ptr<void> Container::create(std::type_index type, const Entry& entry) {
  // Holds the types whose factories are running. If the factory of A finds B and that of B finds
  // A, the second request for A throws here instead of recursing without end.
  if (std::ranges::find(_creating, type) != _creating.end()) {
    throw ContainerError("tk::Container: creating " + typeName(type) + " needs " + typeName(type) + " itself");
  }
  // The factory may register or remove other types, even this one, while it
  // runs: it is called on a copy, and the entry is looked up again after.
  const auto factory = entry.factory;
  const auto order = entry.order;
  const auto init = entry.lifecycle.init;
  _creating.push_back(type);
  std::shared_ptr<void> instance;
  try {
    instance = factory();
  } catch (...) {
    _creating.pop_back();
    throw;
  }
  // Popped before onInit() runs, so controllers that find each other there are not taken for a
  // cycle.
  _creating.pop_back();
  if (!instance) throw ContainerError("tk::Container: the factory of " + typeName(type) + " gave no instance");
  if (Entry* registered = entryOf(type, order)) {
    registered->instance = instance;
    initialise(type, order, instance, init);
  } else {
    // The factory removed or replaced its own registration: the instance is still initialised and
    // returned, but the container keeps no reference and will not close it.
    init(instance.get());
  }
  return instance;
}

bool Container::isPrepared(std::type_index type) const {
  const auto found = _entries.find(type);
  return found != _entries.end() && !found->second.instance;
}

bool Container::remove(std::type_index type, bool force) {
  const auto found = _entries.find(type);
  if (found == _entries.end() || (found->second.permanent && !force)) return false;
  std::vector<Entry> removed;
  removed.push_back(std::move(found->second));
  _entries.erase(found);
  release(std::move(removed), Release::deferQObjects);
  return true;
}

void Container::release(std::vector<Entry> entries, Release when) {
  // Entries are out of the map already: a destructor may use the container.
  std::ranges::sort(entries, std::greater{}, &Entry::order);
  // Without an application object there is no event loop to count on for the deletion, so
  // references are dropped at once.
  const bool canDefer = when == Release::deferQObjects && QCoreApplication::instance() != nullptr;
  for (auto& entry : entries) {
    // onClose() runs right away, newest registration first, even when the destruction itself is
    // put off.
    if (entry.instance) entry.lifecycle.close(entry.instance.get());
    if (canDefer && entry.releaseLater && entry.instance) {
      (new DeferredRelease(std::move(entry.instance)))->deleteLater();
    }
    entry.instance.reset();
  }
}

}  // namespace tk
