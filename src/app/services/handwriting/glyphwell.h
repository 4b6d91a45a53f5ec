#pragma once

#include "toolkit/channel/channel_value.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

struct GlyphwellCapabilities {
  bool supported = false;
  std::optional<QString> unavailableReason;
};

struct GlyphwellCandidate {
  QString recognizedText;
  std::optional<double> score;
  qint64 wordIndex = -1;
  qint64 rank = 0;
};

// The application's side of the recognition channel "vorazo/glyphwell".
// Failures reach the caller: the plug-in's error replies as
// tk::PlatformException, a missing plug-in as tk::NotImplementedError.
class Glyphwell {
 public:
  static QCoro::Task<GlyphwellCapabilities> getCapabilities();
  // No candidate or one: the recognised text of the whole request.
  static QCoro::Task<std::vector<GlyphwellCandidate>> recognize(tk::ChannelList strokes, double width, double height);

  // A reply that is no map counts as an empty one.
  static GlyphwellCapabilities capabilitiesOf(const tk::ChannelValue& reply);
  // Raises tk::PlatformException for a reply that did not complete.
  static std::vector<GlyphwellCandidate> candidatesOf(const tk::ChannelValue& reply);
};
