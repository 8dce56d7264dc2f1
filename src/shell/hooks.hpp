#pragma once
// The events the application's hooks see, and what a hook may do with them.

#include <optional>

namespace ruvo::shell {

struct WindowEvent {
    enum class Kind {
        close_requested,  // the user or a command asked to close; prevent_close keeps it open
        destroyed,        // the window is gone
    };
    explicit WindowEvent(Kind what) : kind(what) {}
    Kind kind;

    void prevent_close() { prevented_ = true; }
    bool close_prevented() const { return prevented_; }

private:
    bool prevented_ = false;
};

struct RunEvent {
    enum class Kind {
        ready,           // the loop has started; the setup hook has run
        exit_requested,  // prevent_exit keeps the application running
        exit,            // the loop is about to end; windows are gone
    };
    RunEvent(Kind what, std::optional<int> exit_code) : kind(what), code(exit_code) {}
    Kind kind;
    // exit_requested: the code asked for; none when the last window closed. exit: the code the
    // run ends with.
    std::optional<int> code;

    void prevent_exit() { prevented_ = true; }
    bool exit_prevented() const { return prevented_; }

private:
    bool prevented_ = false;
};

}  // namespace ruvo::shell
