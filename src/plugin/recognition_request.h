#pragma once

#include "toolkit/channel/channel_value.h"

#include <QString>

#include <variant>
#include <vector>

struct RecognitionPoint {
  float x;
  float y;
  float pressure;
};

using RecognitionStroke = std::vector<RecognitionPoint>;

// The strokes of one recognize call, every stroke with at least one point.
struct RecognitionRequest {
  std::vector<RecognitionStroke> strokes;
  double width = 1;
  double height = 1;

  // The request, or the message that refuses the arguments.
  static std::variant<RecognitionRequest, QString> parse(const tk::ChannelValue& arguments);
};
