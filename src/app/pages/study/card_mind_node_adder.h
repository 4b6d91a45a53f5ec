#pragma once

#include "toolkit/ui/context_frame_scheduler.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CommandManager;
struct DocCardWithDetail;
class MindMapControllerImpl;
class StudyDetailVisualController;


// Puts a node for a study card on the current mind map as one undoable
// step, shows the mind-map view when it is hidden and, once the map has
// been laid out, selects the node and brings it into view. Notices go
// over the window of the context the action came from.
class CardMindNodeAdder : public std::enable_shared_from_this<CardMindNodeAdder> {
 public:
  // The map is given a few frames to be laid out before the node is
  // brought into view.
  static constexpr int focusAttempts = 3;

  CardMindNodeAdder(std::shared_ptr<MindMapControllerImpl> mindMaps, std::shared_ptr<CommandManager> commands,
                    std::shared_ptr<StudyDetailVisualController> visuals);

  QCoro::Task<void> addAsync(QPointer<QWidget> context, std::shared_ptr<DocCardWithDetail> card);

 private:
  void _ensureMindMapVisible();
  void _scheduleFocusMindNode(QPointer<QWidget> context, QString nodeId, int remainAttempts);

  std::shared_ptr<MindMapControllerImpl> _mindMaps;
  std::shared_ptr<CommandManager> _commands;
  std::shared_ptr<StudyDetailVisualController> _visuals;
  tk::ContextFrameScheduler _frames;
};
