/*
 * Checks, row by row, whether a pointer goes to the drawing canvas or to the mind map. A row is
 * built from a tool, a pointer kind and a draw mode, then has the flags that matter to it switched
 * on, and its routesToCanvas() is compared with the expected answer. Neighbouring rows often
 * differ in a single flag, which shows which rule wins where two of them apply.
 */
#include "pages/mind/mind_map_canvas_pointer_routing.h"

#include <gtest/gtest.h>

namespace {

using Tool = InfiniteCanvasToolType;

struct RoutingCase {
  const char* what;
  MindMapCanvasPointerRouting routing;
  bool toCanvas;
};

TEST(MindMapCanvasPointerRoutingTest, TheFirstRuleThatAppliesDecides) {
  // Rows that name no mode run in stylus mode, and flags not named here keep their defaults.
  const auto at = [](Tool tool, PointerKind kind, DrawMode mode = DrawMode::stylus) {
    return MindMapCanvasPointerRouting{.tool = tool, .drawMode = mode, .kind = kind};
  };
  // The routing is taken by value, so a change stays within its own row.
  const auto with = [](MindMapCanvasPointerRouting routing, auto change) {
    change(routing);
    return routing;
  };
  const std::vector<RoutingCase> cases = {
      {"auto extract on plain map", at(Tool::autoExtract, PointerKind::mouse), false},
      {"auto extract on a canvas extract",
       with(at(Tool::autoExtract, PointerKind::touch), [](auto& r) { r.onCanvasExtract = true; }), true},
      {"auto extract with a canvas selection off the map's elements",
       with(at(Tool::autoExtract, PointerKind::mouse), [](auto& r) { r.canvasHasSelection = true; }), true},
      {"auto extract with a canvas selection on a node",
       with(at(Tool::autoExtract, PointerKind::mouse),
            [](auto& r) {
              // The same canvas selection as in the row before, but over a map element: the answer
              // flips, so the element outranks the selection.
              r.canvasHasSelection = true;
              r.overMindMapElement = true;
            }),
       false},
      {"a busy canvas takes every pointer",
       with(at(Tool::pen, PointerKind::touch), [](auto& r) {
         // A finger in stylus mode and a card under it both lead to the map in later rows, so true
         // here shows that busy is decided first.
         r.canvasBusy = true;
         r.overMindMapCard = true;
       }), true},
      {"stylus mode lasso, a finger on the canvas selection",
       with(at(Tool::lasso, PointerKind::touch), [](auto& r) { r.onCanvasSelectionTransform = true; }), true},
      {"pen, a finger on a node", with(at(Tool::pen, PointerKind::touch, DrawMode::finger), [](auto& r) {
         r.overMindMapCard = true;
       }), false},
      {"pen, a finger on a node's canvas extract",
       with(at(Tool::pen, PointerKind::touch, DrawMode::finger),
            [](auto& r) {
              // The card alone gave false in the row before; an extract drawn on it turns the
              // answer to true.
              r.overMindMapCard = true;
              r.onCanvasExtract = true;
            }),
       true},
      {"stylus mode pen, a finger on empty map", at(Tool::pen, PointerKind::touch), false},
      {"finger mode pen with a map selection, a finger",
       with(at(Tool::marker, PointerKind::touch, DrawMode::finger), [](auto& r) { r.mindMapHasSelection = true; }),
       false},
      {"finger mode pen, a finger", at(Tool::pen, PointerKind::touch, DrawMode::finger), true},
      {"stylus mode pen, the stylus", at(Tool::pen, PointerKind::stylus), true},
      {"stylus mode eraser, the inverted stylus", at(Tool::eraser, PointerKind::invertedStylus), true},
      {"stylus mode laser, a finger", at(Tool::laserPointer, PointerKind::touch), false},
      {"stylus mode lasso, the stylus", at(Tool::lasso, PointerKind::stylus), true},
  };
  for (const RoutingCase& c : cases) EXPECT_EQ(c.routing.routesToCanvas(), c.toCanvas) << c.what;
}

}  // namespace
