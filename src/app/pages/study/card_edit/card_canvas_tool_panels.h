#pragma once

#include "models/draw_tool_type.h"

#include <memory>

class CardCanvasToolState;
class QWidget;
class ToolPanelHost;

// The setting panels of the card editor's tools: the document view's
// panels, editing the editor's own tool state, which every change saves.
// The colour picker opens beside the tapped slot.
QWidget* buildCardBrushSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state,
                                    DrawToolType drawTool);
QWidget* buildCardEraserSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state);
QWidget* buildCardLassoSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state);
QWidget* buildCardTapeSettingPanel(ToolPanelHost& host, std::shared_ptr<CardCanvasToolState> state);
