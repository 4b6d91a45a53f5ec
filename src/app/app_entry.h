#pragma once

namespace tk {
class Engine;
}

// The application library's one entry. The runner calls it with the engine
// it hosts once its channels are served; it returns at once and start-up
// goes on on the event loop.
extern "C" void vorazo_app_main(tk::Engine* engine);
