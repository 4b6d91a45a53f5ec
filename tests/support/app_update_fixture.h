#pragma once

// A test of the application update against the loopback test server: the
// installers are served by its files listener, the temporary directory is
// private, and a stand-in for the runner answers the hand-off channel.
#include "support/private_temp_directory.h"
#include "support/server_client_fixture.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/channel/platform_exception.h"
#include "toolkit/ui/engine.h"
#include "utils/app_engine.h"

#include <QWidget>

#include <optional>

namespace tk::test {

class AppUpdateFixture : public ServerClientFixture {
 protected:
  void SetUp() override {
    ServerClientFixture::SetUp();
    AppEngine::attach(&_engine);
    tk::MethodChannel(QStringLiteral("vorazo/app_update"), _engine.messenger())
        .setMethodCallHandler([this](QString method, tk::ChannelValue arguments) -> QCoro::Task<tk::ChannelValue> {
          handOffs.push_back({method, arguments});
          if (refuseHandOff) throw tk::PlatformException(QStringLiteral("launch_failed"), QStringLiteral("no"));
          co_return tk::ChannelValue();
        });
  }
  void TearDown() override {
    AppEngine::attach(nullptr);
    ServerClientFixture::TearDown();
  }

  // Serves a file at /files/<name>; gives its SHA-256.
  std::string serveFile(const std::string& name, int size, const tk::Json& knobs = tk::Json::object()) {
    tk::Json spec = knobs;
    spec["name"] = name;
    spec["size"] = size;
    return server().control("files", spec)["sha256"].get<std::string>();
  }
  QString filesUrl(const std::string& name) const {
    return server().base("files") + "/files/" + QString::fromStdString(name);
  }
  bool filesListenerSawAuthorization() {
    for (const auto& entry : server().requests()) {
      if (entry["listener"] == "files" && !entry["authorization"].is_null()) return true;
    }
    return false;
  }

  struct HandOff {
    QString method;
    tk::ChannelValue arguments;
  };
  PrivateTempDirectory temp;
  std::vector<HandOff> handOffs;
  bool refuseHandOff = false;

 private:
  QWidget _view;
  tk::Engine _engine{&_view};
};

}  // namespace tk::test
