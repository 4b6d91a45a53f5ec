#pragma once

#include "../command/fake_card_controller.h"
#include "../command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "controllers/mind_map_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"

#include <QPointF>

// The loaded map of study set "set" over cards in memory, with the command
// manager and a machine whose notices are kept.
class MindMapMachineFixture : public ReposTest {
 protected:
  void SetUp() override {
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<CommandManager>(commands);
    tk::test::run(maps->initAsync());
    machine = std::make_unique<MindMapMachine>(MindMapMachine::OverlayCallbacks{},
                                               [this](const QString& text) { notices << text; });
  }
  void TearDown() override {
    machine.reset();
    tk::Container::instance().remove<CommandManager>(true);
    tk::Container::instance().remove<MindMapController>(true);
  }
  // A root node showing a new card of one content, "c" + its card id.
  void addRootCardNode(const QString& id, const QString& cardId, QPointF at,
                       EPickType type = EPickType::textExtract) {
    cards->addCard(cardId, {"c" + cardId}, type);
    auto node = std::make_shared<MindNode>();
    node->record.id = id;
    node->record.studySetId = "set";
    node->record.mindMapId = maps->currentMindmap->id;
    node->record.cardId = cardId;
    ASSERT_TRUE(tk::test::run(maps->addNodeAndChildrenAsync(nullptr, node, at.x(), at.y(), std::nullopt)));
  }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps =
      std::make_shared<MindMapControllerImpl>(StudySet{.id = "set", .name = "s", .dir = "s"});
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::unique_ptr<MindMapMachine> machine;
  QStringList notices;
};
