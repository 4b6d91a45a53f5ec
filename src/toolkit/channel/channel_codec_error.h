#pragma once

#include <stdexcept>

namespace tk {

// Bytes that are not a well-formed message of the standard codec: truncated,
// of an unknown type, followed by stray bytes, or not valid UTF-8.
class ChannelCodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tk
