#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tk {

class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Controllers found by their type. A registration is an instance, or a
// factory that makes the instance on the first find(). A permanent one
// refuses removal unless forced. What a route's binding registers without
// the permanent mark while that route's scope is open is released with
// releaseScope().
//
// A controller with onInit() has it called when its instance is put or
// created, one with onClose() when it is released. onInit() runs with the
// instance registered already, so controllers whose onInit() find each
// other meet one instance each; one that fails takes its instance back.
// Releasing drops the container's reference; onClose() and the controller's
// destructor end its timers, connections, subscriptions and running work. A QObject controller is
// released like deleteLater(): on a later turn of the event loop, so one
// that is removed from inside its own slot or coroutine is not destroyed
// under its feet.
//
// Registering a type again replaces its registration, permanent or not;
// bindings that must keep an instance test isRegistered() first. For the UI
// thread only. A container being destroyed releases everything at once.
class Container {
 public:
  // The process-wide container. It is never destroyed: its controllers live
  // until the process ends.
  static Container& instance();

  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container();

  // A QObject with a parent is refused: its parent deletes it.
  template <typename T>
  std::shared_ptr<T> put(std::shared_ptr<T> instance, bool permanent = false) {
    if (!instance) throw ContainerError("tk::Container: cannot put a null " + typeName(typeid(T)));
    refuseParented(instance.get());
    const quint64 order = store(typeid(T), instance, nullptr, permanent, isQObject<T>(), lifecycleOf<T>());
    initialise(typeid(T), order, instance, lifecycleOf<T>().init);
    return instance;
  }

  template <typename T>
  void lazyPut(std::function<std::shared_ptr<T>()> factory, bool permanent = false) {
    store(typeid(T), nullptr,
          [factory = std::move(factory)]() -> std::shared_ptr<void> {
            auto instance = factory();
            refuseParented(instance.get());
            return instance;
          },
          permanent, isQObject<T>(), lifecycleOf<T>());
  }

  // The instance; a lazy registration is created now. Raises ContainerError
  // when T is not registered.
  template <typename T>
  std::shared_ptr<T> find() {
    return std::static_pointer_cast<T>(findInstance(typeid(T)));
  }

  // An instance or a factory of T is present.
  template <typename T>
  bool isRegistered() const {
    return _entries.contains(typeid(T));
  }

  // A factory of T is present and has not made its instance yet.
  template <typename T>
  bool isPrepared() const {
    return isPrepared(typeid(T));
  }

  // Removes T and releases its instance. Without force a permanent
  // registration stays. Tells whether T was removed.
  template <typename T>
  bool remove(bool force = false) {
    return remove(typeid(T), force);
  }

  // While a RouteScope lives, registrations without the permanent mark belong
  // to its route. Scopes nest: the innermost one owns them.
  class [[nodiscard]] RouteScope {
   public:
    RouteScope(const RouteScope&) = delete;
    RouteScope& operator=(const RouteScope&) = delete;
    ~RouteScope() { _container.closeScope(); }

   private:
    friend class Container;
    explicit RouteScope(Container& container) : _container(container) {}
    Container& _container;
  };

  RouteScope openScope(const QString& routeName);
  // The route whose scope registered T, empty when T is not registered or
  // was registered outside every scope. Work that registers after an await
  // opens this scope again, so what it adds goes with the same route.
  template <typename T>
  QString scopeOf() const {
    const auto found = _entries.find(typeid(T));
    return found == _entries.end() ? QString() : found->second.routeName;
  }
  // Releases what the route registered without the permanent mark, the
  // latest registration first.
  void releaseScope(const QString& routeName);

 private:
  struct Lifecycle {
    void (*init)(void*) = [](void*) {};
    void (*close)(void*) = [](void*) {};
  };

  template <typename T>
  static Lifecycle lifecycleOf() {
    Lifecycle lifecycle;
    if constexpr (requires(T& controller) { controller.onInit(); }) {
      lifecycle.init = [](void* controller) { static_cast<T*>(controller)->onInit(); };
    }
    if constexpr (requires(T& controller) { controller.onClose(); }) {
      lifecycle.close = [](void* controller) { static_cast<T*>(controller)->onClose(); };
    }
    return lifecycle;
  }

  struct Entry {
    std::shared_ptr<void> instance;
    std::function<std::shared_ptr<void>()> factory;
    bool permanent = false;
    bool releaseLater = false;
    QString routeName;
    quint64 order = 0;
    Lifecycle lifecycle;
  };

  template <typename T>
  static constexpr bool isQObject() {
    return std::is_base_of_v<QObject, T>;
  }

  static std::string typeName(std::type_index type);

  template <typename T>
  static void refuseParented(const T* instance) {
    if constexpr (isQObject<T>()) {
      if (instance && instance->parent()) {
        throw ContainerError("tk::Container: " + typeName(typeid(T)) +
                             " has a parent QObject, which deletes it; register one without a parent");
      }
    }
  }

  // Gives the order of the new entry.
  quint64 store(std::type_index type, std::shared_ptr<void> instance, std::function<std::shared_ptr<void>()> factory,
                bool permanent, bool releaseLater, Lifecycle lifecycle);
  Entry* entryOf(std::type_index type, quint64 order);
  void initialise(std::type_index type, quint64 order, const std::shared_ptr<void>& instance, void (*init)(void*));
  std::shared_ptr<void> findInstance(std::type_index type);
  std::shared_ptr<void> create(std::type_index type, const Entry& entry);
  bool isPrepared(std::type_index type) const;
  bool remove(std::type_index type, bool force);
  void closeScope();
  enum class Release { deferQObjects, now };
  void release(std::vector<Entry> entries, Release when);

  std::unordered_map<std::type_index, Entry> _entries;
  std::vector<QString> _openScopes;
  std::vector<std::type_index> _creating;
  quint64 _nextOrder = 0;
};

}  // namespace tk
