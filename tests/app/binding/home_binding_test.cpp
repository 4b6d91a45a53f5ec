/*
 * Checks that HomeBinding registers a controller permanently and just once: a permanent
 * registration is kept, while one without the mark is replaced.
 */
#include "binding/home_binding.h"

#include <gtest/gtest.h>

namespace {

// An empty local type is enough, because the tests compare only which instance the container
// holds.
struct LibraryController {};

class HomeBindingTest : public ::testing::Test {
 protected:
  void TearDown() override { tk::Container::instance().remove<LibraryController>(true); }
  static std::shared_ptr<LibraryController> make() { return std::make_shared<LibraryController>(); }
};

TEST_F(HomeBindingTest, TheFirstHomeRouteMakesTheControllerAndLaterOnesKeepIt) {
  HomeBinding::_putPermanentIfAbsent<LibraryController>(&make);
  const auto first = tk::Container::instance().find<LibraryController>();
  HomeBinding::_putPermanentIfAbsent<LibraryController>(&make);
  EXPECT_EQ(tk::Container::instance().find<LibraryController>(), first);
  // Without true, remove refuses a permanent registration; the false it returns is how the test
  // sees the mark.
  EXPECT_FALSE(tk::Container::instance().remove<LibraryController>());
}

TEST_F(HomeBindingTest, ARegistrationWithoutThePermanentMarkIsReplacedByAPermanentOne) {
  const auto transient = tk::Container::instance().put(make());
  HomeBinding::_putPermanentIfAbsent<LibraryController>(&make);
  EXPECT_NE(tk::Container::instance().find<LibraryController>(), transient);
  EXPECT_FALSE(tk::Container::instance().remove<LibraryController>());
}

}  // namespace
