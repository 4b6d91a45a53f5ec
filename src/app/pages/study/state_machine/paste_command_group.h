#pragma once

#include "pages/command/command_base.h"
#include "pages/study/state_machine/paste_item_clones.h"

#include <QPointF>
#include <QString>

#include <functional>

class ClipboardPayload;

// The commands that add the clones of a copied selection, of copied strokes
// or tapes, or of one copied text box or picture, for one undo step; the
// same for PDF pages and canvases. Image and text payloads are not made
// here. A picture copied without its bytes cannot be written again: it is
// left out and counted.
struct PasteCommandGroup {
  static inline const QString pictureWithoutBytesMessage = QStringLiteral("有图片缺少原图，未粘贴");

  CommandGroup commands;
  int picturesWithoutBytes = 0;

  // placeSelected gives an item of a selection payload its centre from its
  // offset, placeOffset an item of a stroke or tape payload, point the
  // centre of a single object.
  static PasteCommandGroup build(const ClipboardPayload& payload, const paste_item_clones::Placement& at,
                                 const std::function<QPointF(QPointF)>& placeSelected,
                                 const std::function<QPointF(QPointF)>& placeOffset, QPointF point);
};
