#pragma once
// A plugin: set up once while the application is built, in the order it was registered, and
// answering the shell commands of its area ("plugin:<area>|<command>").

#include <string_view>

#include "core/result.hpp"
#include "shell/call.hpp"

namespace ruvo::shell {

class App;

// What a plugin adds to every page's bridge script.
struct PageFeatures {
    bool prevent_default_keys = false;  // find, reload, print… and the context menu
    bool open_links_with_opener = false;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // The area its commands are called under; empty when it has none.
    virtual std::string_view name() const = 0;
    // Runs while the application is built, before any window opens. A failure stops the build.
    virtual Result<void> setup(App&) { return {}; }
    // Answers one command of its area through call.answer; false when it does not know it.
    virtual bool handle(App&, std::string_view /*command*/, CommandCall& /*call*/) { return false; }
    virtual void add_page_features(PageFeatures&) const {}
};

}  // namespace ruvo::shell
