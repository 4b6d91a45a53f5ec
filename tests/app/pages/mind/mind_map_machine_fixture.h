/*
 * Loads a map of study set "set" over fake cards, with the map controller and a fresh command
 * manager registered in the global container for the length of a test. It makes no machine: a
 * derived test builds its own and must drop it before this TearDown.
 */
#pragma once

#include "pages/mind/mind_map_machine.h"

#include "../command/fake_card_controller.h"
#include "../command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/mind_map_controller_impl.h"
#include "pages/command/command_manager.h"

namespace mind_map_machine_test {

using tk::test::run;

class MindMapMachineTest : public ReposTest {
 protected:
  void SetUp() override {
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<CommandManager>(std::make_shared<CommandManager>());
    run(maps->initAsync());
  }
  void TearDown() override {
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<MindMapController>(true);
  }
  // Runs the action to its end without a widget to show anything on.
  void tap(MindMapMachine& machine, const QString& label) { run(machine._handdleNodeToolTapAsync(nullptr, label)); }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps =
      std::make_shared<MindMapControllerImpl>(StudySet{.id = "set", .name = "s", .dir = "s"});
  QStringList notices;
};

}  // namespace mind_map_machine_test
