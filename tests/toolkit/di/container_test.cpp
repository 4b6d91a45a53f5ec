/*
 * Exercises a container that keeps one registration per type, either a ready instance or a factory
 * that runs on the first find. The tests follow a registration from put or lazyPut through lookup
 * to removal, replacement or the release of the route scope it was made in. They also fix when
 * onInit and onClose run, and what is left after a factory or onInit fails. Each test builds its
 * own container, so nothing carries over between them.
 */
#include "toolkit/di/container.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Registrations are told apart by type alone, so empty structs are enough wherever a test does not
// look inside the instance.
struct Ruler {};
struct Lasso {};
struct Timer {};

// Records the order in which controllers come into being.
struct Journal {
  QStringList created;
};

struct Document {
  explicit Document(Journal& journal) { journal.created << "Document"; }
};

struct Search {
  Search(Journal& journal, std::shared_ptr<Document> document) : document(std::move(document)) {
    journal.created << "Search";
  }
  std::shared_ptr<Document> document;
};

class Sync : public QObject {};

// A registration counts as prepared only while its factory is waiting. The first find makes the
// instance and ends that state, while put skips it altogether.
TEST(Container, RegistrationStatesFollowPutLazyPutFindAndRemove) {
  tk::Container container;
  EXPECT_FALSE(container.isRegistered<Ruler>());

  container.lazyPut<Ruler>([] { return std::make_shared<Ruler>(); });
  EXPECT_TRUE(container.isRegistered<Ruler>());
  EXPECT_TRUE(container.isPrepared<Ruler>());

  const auto ruler = container.find<Ruler>();
  EXPECT_EQ(container.find<Ruler>(), ruler);
  EXPECT_TRUE(container.isRegistered<Ruler>());
  EXPECT_FALSE(container.isPrepared<Ruler>());

  const auto lasso = container.put(std::make_shared<Lasso>());
  EXPECT_EQ(container.find<Lasso>(), lasso);
  EXPECT_FALSE(container.isPrepared<Lasso>());

  EXPECT_TRUE(container.remove<Ruler>());
  EXPECT_FALSE(container.isRegistered<Ruler>());
  EXPECT_FALSE(container.remove<Ruler>());
}

TEST(Container, FindOfAnUnregisteredTypeNamesIt) {
  tk::Container container;
  try {
    container.find<Ruler>();
    FAIL() << "no error";
  } catch (const tk::ContainerError& error) {
    EXPECT_STREQ(error.what(), "tk::Container: (anonymous namespace)::Ruler is not registered");
  }
}

TEST(Container, LazyControllersComeIntoBeingInTheOrderOfFirstLookup) {
  tk::Container container;
  Journal journal;
  // Document is registered after Search, which works because the factory runs only at the first
  // find. Its inner find is evaluated as an argument, so Document is complete before the
  // constructor of Search writes to the journal.
  container.lazyPut<Search>(
      [&] { return std::make_shared<Search>(journal, container.find<Document>()); });
  container.lazyPut<Document>([&] { return std::make_shared<Document>(journal); });

  const auto search = container.find<Search>();
  EXPECT_EQ(journal.created, QStringList({"Document", "Search"}));
  EXPECT_EQ(search->document, container.find<Document>());
  EXPECT_EQ(journal.created.size(), 2);
}

TEST(Container, FactoryFailuresLeaveTheTypePrepared) {
  tk::Container container;
  // This factory asks for the very type it is making. The container has to notice that and throw,
  // or the two would call each other until the stack runs out.
  container.lazyPut<Ruler>([&] { return container.find<Ruler>(); });
  container.lazyPut<Lasso>([]() -> std::shared_ptr<Lasso> { return nullptr; });
  EXPECT_THROW(container.find<Ruler>(), tk::ContainerError);
  EXPECT_THROW(container.find<Lasso>(), tk::ContainerError);
  // A failed find does not use up the registration: the factory is still in place afterwards.
  EXPECT_TRUE(container.isPrepared<Ruler>());
  EXPECT_TRUE(container.isPrepared<Lasso>());
}

TEST(Container, PermanentRegistrationRefusesRemovalWithoutForce) {
  const struct {
    bool permanent;
    bool force;
    bool removed;
  } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
  // The rows cover all four combinations, and only a permanent registration removed without force
  // stays.
  for (const auto& [permanent, force, removed] : cases) {
    tk::Container container;
    container.lazyPut<Ruler>([] { return std::make_shared<Ruler>(); }, permanent);
    EXPECT_EQ(container.remove<Ruler>(force), removed) << permanent << force;
    EXPECT_EQ(container.isRegistered<Ruler>(), !removed) << permanent << force;
  }
}

TEST(Container, ReleasedScopeTakesOnlyItsRoutesNonPermanentRegistrations) {
  tk::Container container;
  // A weak pointer shows whether the instance is gone without keeping it alive itself.
  std::weak_ptr<Ruler> ruler;
  {
    // The returned object marks the scope as open until the end of its block, and registrations
    // made meanwhile belong to it. Its end does not remove them; that takes releaseScope().
    const auto scope = container.openScope("/study/detail");
    ruler = container.put(std::make_shared<Ruler>());
    container.lazyPut<Lasso>([] { return std::make_shared<Lasso>(); });
    container.put(std::make_shared<Timer>(), true);
    {
      // While this inner scope is open it takes the new registrations, so the Journal belongs to
      // /settings and survives the release of /study/detail.
      const auto inner = container.openScope("/settings");
      container.put(std::make_shared<Journal>());
    }
  }
  // Both scope objects are gone by now, so this registration belongs to no route.
  container.put(std::make_shared<Document>(*container.find<Journal>()));

  container.releaseScope("/study/detail");
  EXPECT_TRUE(ruler.expired());
  EXPECT_FALSE(container.isRegistered<Ruler>());
  EXPECT_FALSE(container.isRegistered<Lasso>());
  EXPECT_TRUE(container.isRegistered<Timer>());
  EXPECT_TRUE(container.isRegistered<Journal>());
  EXPECT_TRUE(container.isRegistered<Document>());
}

TEST(Container, AScopeReopenedLaterByItsControllerReleasesWithItsRoute) {
  tk::Container container;
  {
    const auto scope = container.openScope("/review/session#4");
    container.put(std::make_shared<Ruler>());
  }
  container.put(std::make_shared<Timer>());
  EXPECT_EQ(container.scopeOf<Ruler>(), "/review/session#4");
  EXPECT_EQ(container.scopeOf<Timer>(), "");
  // An empty scope name has two meanings: Timer is registered outside any scope, while Lasso is
  // not registered at all yet.
  EXPECT_EQ(container.scopeOf<Lasso>(), "");
  {
    // Opening a scope again under the name of an existing registration lets later ones join it, so
    // a single release takes both.
    const auto reopened = container.openScope(container.scopeOf<Ruler>());
    container.lazyPut<Lasso>([] { return std::make_shared<Lasso>(); });
  }

  container.releaseScope("/review/session#4");
  EXPECT_FALSE(container.isRegistered<Ruler>());
  EXPECT_FALSE(container.isRegistered<Lasso>());
  EXPECT_TRUE(container.isRegistered<Timer>());
}

TEST(Container, ReleasedQObjectControllerIsDeletedOnALaterLoopTurn) {
  tk::Container container;
  // The temporary shared_ptr dies with this statement, which leaves the container as the only
  // owner, while the QPointer turns null once the object is deleted.
  QPointer<Sync> sync = container.put(std::make_shared<Sync>()).get();
  ASSERT_TRUE(container.remove<Sync>());
  EXPECT_FALSE(sync.isNull());
  // Delivers the pending deletions by hand, as no event loop runs in this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sync.isNull());
}

TEST(Container, RegisteringATypeAgainReplacesItsRegistration) {
  tk::Container container;
  // Being permanent protects against remove without force, not against a new put. The replacement
  // is not permanent, as the plain remove at the end shows.
  const std::weak_ptr<Ruler> first = container.put(std::make_shared<Ruler>(), true);
  const auto second = container.put(std::make_shared<Ruler>());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(container.find<Ruler>(), second);
  EXPECT_TRUE(container.remove<Ruler>());
}

// Records its lifecycle calls; outlives its registration like a controller
// whose running work still holds it.
struct Workspace {
  QStringList* calls;
  // The hooks are optional: Ruler and others register without having them.
  void onInit() { calls->push_back("init"); }
  void onClose() { calls->push_back("close"); }
};

TEST(Container, ControllersAreInitialisedWhenMadeAndClosedWhenReleased) {
  QStringList calls;
  tk::Container container;
  container.lazyPut<Workspace>([&] { return std::make_shared<Workspace>(Workspace{&calls}); });
  EXPECT_TRUE(calls.isEmpty()) << "a prepared factory has made nothing yet";
  // Holding the instance proves that "close" comes from its release by the container and not from
  // its destruction, which has not happened yet.
  const std::shared_ptr<Workspace> held = container.find<Workspace>();
  container.find<Workspace>();
  EXPECT_EQ(calls, QStringList{"init"});
  container.remove<Workspace>(true);
  EXPECT_EQ(calls, (QStringList{"init", "close"}));

  container.lazyPut<Workspace>([&] { return std::make_shared<Workspace>(Workspace{&calls}); });
  container.remove<Workspace>();
  container.put(std::make_shared<Workspace>(Workspace{&calls}));
  container.put(std::make_shared<Workspace>(Workspace{&calls}));
  EXPECT_EQ(calls, (QStringList{"init", "close", "init", "close", "init"}))
      << "a factory never used closes nothing; a replaced instance closes before its successor starts";
}

// Two controllers whose onInit() find each other, as a page's controller and
// its toolbar's do.
struct Toolbar;
struct Editor {
  tk::Container* container;
  std::shared_ptr<Toolbar> toolbar;
  void onInit();
};
struct Toolbar {
  tk::Container* container;
  std::shared_ptr<Editor> editor;
  void onInit() { editor = container->find<Editor>(); }
};
// Defined only here because find<Toolbar>() needs the complete type, and Toolbar in turn refers to
// Editor.
void Editor::onInit() { toolbar = container->find<Toolbar>(); }

// Finding the Editor makes it and runs its onInit, which finds the Toolbar, whose onInit asks for
// the Editor again. That works only if an instance is registered before its onInit runs; otherwise
// the second request would start the Editor factory anew.
TEST(Container, ControllersWhoseOnInitFindEachOtherAreMadeOnce) {
  tk::Container container;
  int editors = 0;
  int toolbars = 0;
  container.lazyPut<Editor>([&] {
    ++editors;
    return std::make_shared<Editor>(Editor{&container, nullptr});
  });
  container.lazyPut<Toolbar>([&] {
    ++toolbars;
    return std::make_shared<Toolbar>(Toolbar{&container, nullptr});
  });
  const auto editor = container.find<Editor>();
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(toolbars, 1);
  EXPECT_EQ(editor->toolbar, container.find<Toolbar>());
  EXPECT_EQ(editor->toolbar->editor, editor);
  editor->toolbar->editor.reset();  // breaks the cycle so the test frees both
}

// Records whether onInit() found the controller itself already registered.
struct SelfFinding {
  tk::Container* container;
  std::shared_ptr<SelfFinding> found;
  void onInit() { found = container->find<SelfFinding>(); }
};

TEST(Container, OnInitOfAPutInstanceFindsThatInstance) {
  tk::Container container;
  const auto put = container.put(std::make_shared<SelfFinding>(SelfFinding{&container, nullptr}));
  EXPECT_EQ(put->found, put);
  // The instance holds a shared_ptr to itself, so without this reset it would never be freed.
  put->found.reset();
}

struct Failing {
  void onInit() { throw std::runtime_error("no settings"); }
};

TEST(Container, FailedOnInitLeavesNoInstanceBehind) {
  tk::Container container;
  container.lazyPut<Failing>([] { return std::make_shared<Failing>(); });
  EXPECT_THROW(container.find<Failing>(), std::runtime_error);
  // A failed lookup falls back to the waiting factory. The failed put below has already replaced
  // that factory, so it leaves the type unregistered.
  EXPECT_TRUE(container.isPrepared<Failing>());
  EXPECT_THROW(container.put(std::make_shared<Failing>()), std::runtime_error);
  EXPECT_FALSE(container.isRegistered<Failing>());
}

// A parent deletes its children itself: shared ownership would delete them
// a second time.
TEST(Container, QObjectWithAParentIsRefused) {
  // Declared first and therefore destroyed last, after the container and the shared pointer that
  // refer to its child.
  QObject parent;
  auto* child = new Sync;
  child->setParent(&parent);
  const std::shared_ptr<Sync> shared(child, [](Sync*) {});  // the parent deletes it
  tk::Container container;
  // Returns the error text, or "accepted" if nothing was thrown, so one comparison checks both the
  // refusal and its wording.
  const auto refusal = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const tk::ContainerError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  const std::string expected =
      "tk::Container: (anonymous namespace)::Sync has a parent QObject, which deletes it; register one without a parent";
  EXPECT_EQ(refusal([&] { container.put(shared); }), expected);
  container.lazyPut<Sync>([&] { return shared; });
  EXPECT_EQ(refusal([&] { container.find<Sync>(); }), expected);
  // After the refused find the type may still be prepared or be gone, but it must not be
  // registered with a live instance.
  EXPECT_FALSE(container.isRegistered<Sync>() && !container.isPrepared<Sync>());
}

}  // namespace
