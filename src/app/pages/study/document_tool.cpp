/*
 * Holds the table of toolbar entries and translates an entry into the terms of the page tools, the
 * drawing tools and the canvas tools. A page tool needs two values for a pen entry, the kind and
 * the drawing type, while a canvas tool needs one. documentToolOf goes the opposite way and joins
 * kind and drawing type into one entry. The mappings with an optional result answer nothing for
 * entries that have no counterpart.
 */
#include "pages/study/document_tool.h"

const std::vector<DocumentToolInfo>& documentToolbarTools() {
  // Built on the first call and shared afterwards. The order here is the order of the buttons and
  // differs from the enum's; exPage, expandPage and camera have no entry.
  static const std::vector<DocumentToolInfo> tools{
      {DocumentTool::autoExtract, QStringLiteral("智能摘录")}, {DocumentTool::pen, QStringLiteral("钢笔")},
      {DocumentTool::ballPointPen, QStringLiteral("圆珠笔")},  {DocumentTool::marker, QStringLiteral("马克笔")},
      {DocumentTool::eraser, QStringLiteral("橡皮擦")},        {DocumentTool::text, QStringLiteral("添加文字")},
      {DocumentTool::picture, QStringLiteral("添加图片")},     {DocumentTool::lasso, QStringLiteral("套索")},
      {DocumentTool::tage, QStringLiteral("胶带")},            {DocumentTool::laserPointer, QStringLiteral("激光笔")},
      {DocumentTool::ruler, QStringLiteral("直尺")},           {DocumentTool::screenshot, QStringLiteral("截图")},
      {DocumentTool::zoomIn, QStringLiteral("放大")},          {DocumentTool::zoomOut, QStringLiteral("缩小")},
  };
  return tools;
}

std::optional<PageToolKind> pageToolKindOf(DocumentTool tool) {
  switch (tool) {
    case DocumentTool::autoExtract:
      return PageToolKind::extraction;
    case DocumentTool::pen:
    case DocumentTool::ballPointPen:
    case DocumentTool::marker:
    case DocumentTool::eraser:
      // Four entries fall together in one kind; drawToolTypeOf tells them apart.
      return PageToolKind::pen;
    case DocumentTool::text:
      return PageToolKind::addText;
    case DocumentTool::picture:
      return PageToolKind::addPicture;
    case DocumentTool::tage:
      return PageToolKind::tape;
    case DocumentTool::laserPointer:
      return PageToolKind::laserPointer;
    case DocumentTool::lasso:
      return PageToolKind::lasso;
    default:
      // Zoom, ruler, screenshot, camera and the page entries end here, because they do not replace
      // the current page tool.
      return std::nullopt;
  }
}

std::optional<DrawToolType> drawToolTypeOf(DocumentTool tool) {
  switch (tool) {
    case DocumentTool::pen:
      return DrawToolType::pen;
    case DocumentTool::ballPointPen:
      return DrawToolType::ballPointPen;
    case DocumentTool::marker:
      return DrawToolType::marker;
    case DocumentTool::eraser:
      return DrawToolType::eraser;
    default:
      return std::nullopt;
  }
}

// Undoes pageToolKindOf and drawToolTypeOf taken together: eraser becomes the kind pen with the
// type eraser, and comes back as eraser. For kinds other than pen the drawing type is ignored.
DocumentTool documentToolOf(PageToolKind kind, DrawToolType drawToolType) {
  switch (kind) {
    case PageToolKind::pen:
      switch (drawToolType) {
        case DrawToolType::pen:
          return DocumentTool::pen;
        case DrawToolType::ballPointPen:
          return DocumentTool::ballPointPen;
        case DrawToolType::marker:
          return DocumentTool::marker;
        case DrawToolType::eraser:
          return DocumentTool::eraser;
        case DrawToolType::pencil:
          // The pencil has no toolbar entry, so it falls back to the first one.
          return DocumentTool::autoExtract;
      }
      return DocumentTool::autoExtract;
    case PageToolKind::addText:
      return DocumentTool::text;
    case PageToolKind::addPicture:
      return DocumentTool::picture;
    case PageToolKind::tape:
      return DocumentTool::tage;
    case PageToolKind::laserPointer:
      return DocumentTool::laserPointer;
    case PageToolKind::lasso:
      return DocumentTool::lasso;
    default:
      // Takes in the extraction kind, whose entry this is, and as a fallback any kind not listed
      // above.
      return DocumentTool::autoExtract;
  }
}

// Answers for the same ten entries as pageToolKindOf, but keeps the pens and the eraser apart. A
// new drawing entry therefore has to be added in both.
std::optional<InfiniteCanvasToolType> infiniteCanvasToolOf(DocumentTool tool) {
  switch (tool) {
    case DocumentTool::autoExtract:
      return InfiniteCanvasToolType::autoExtract;
    case DocumentTool::pen:
      return InfiniteCanvasToolType::pen;
    case DocumentTool::ballPointPen:
      return InfiniteCanvasToolType::ballPointPen;
    case DocumentTool::marker:
      return InfiniteCanvasToolType::marker;
    case DocumentTool::eraser:
      return InfiniteCanvasToolType::eraser;
    case DocumentTool::text:
      return InfiniteCanvasToolType::text;
    case DocumentTool::picture:
      return InfiniteCanvasToolType::picture;
    case DocumentTool::tage:
      return InfiniteCanvasToolType::tape;
    case DocumentTool::laserPointer:
      return InfiniteCanvasToolType::laserPointer;
    case DocumentTool::lasso:
      return InfiniteCanvasToolType::lasso;
    default:
      return std::nullopt;
  }
}
