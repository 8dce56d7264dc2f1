#pragma once
// The account subsystem's bodies of front-end commands (see core/command_body.hpp). Switching
// and removing an account sit with the dispatcher, since they also reach local hosting.

#include <tuple>

#include "accounts/account_list.hpp"
#include "accounts/developer_refresh.hpp"
#include "accounts/login_poll.hpp"
#include "accounts/login_window.hpp"
#include "core/command_body.hpp"

namespace ruvo::accounts {

inline constexpr auto command_bodies = std::tuple{
    // Reads the file and opens every sealed part: blocking work.
    core::blocking_command_body("list_accounts", &list_accounts),
    core::command_body("start_microsoft_login", &start_microsoft_login),
    core::command_body("cancel_microsoft_login", &cancel_microsoft_login),
    core::command_body("poll_microsoft_login", &poll_microsoft_login),
    core::command_body("resume_microsoft_login", &resume_microsoft_login),
    core::command_body("dev_test_minecraft_refresh", &dev_test_minecraft_refresh),
};

}  // namespace ruvo::accounts
