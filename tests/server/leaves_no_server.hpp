#pragma once
// A fixture base for tests that run a server: after each test the runtime is stopped and started
// again, so a test that failed half-way leaves no server behind (the stop drops every supervisor,
// and with it the child's handle).

#include "core/runtime.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {

template <class Base = test::TempDirTest>
class LeavesNoServerBehind : public Base {
protected:
    void TearDown() override {
        (void)core::stop_runtime();
        core::start_runtime();
        Base::TearDown();
    }
};

}  // namespace ruvo::server
