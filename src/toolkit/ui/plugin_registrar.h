#pragma once

#include "toolkit/channel/binary_messenger.h"

#include <memory>
#include <vector>

namespace tk {

// A native plug-in served beside the application; its registrar owns it.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// What a native plug-in registers with: the engine's messenger for its
// channels, and the ownership of the plug-in, which goes with the engine.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(BinaryMessenger& messenger) : _messenger(messenger) {}
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  BinaryMessenger& messenger() { return _messenger; }
  void addPlugin(std::unique_ptr<Plugin> plugin) { _plugins.push_back(std::move(plugin)); }

 private:
  BinaryMessenger& _messenger;
  std::vector<std::unique_ptr<Plugin>> _plugins;
};

}  // namespace tk
