#pragma once
// The access tables the program builds for its three windows.

#include <gtest/gtest.h>

#include "config/permission_table.hpp"

namespace ruvo::config::test {

inline AccessTables program_access_tables() {
    auto resolved = resolve_access_tables(shell_permission_catalogues(), program_window_permissions());
    EXPECT_TRUE(resolved) << resolved.error();
    return resolved ? std::move(*resolved) : AccessTables{};
}

}  // namespace ruvo::config::test
