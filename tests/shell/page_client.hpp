#pragma once
// A page of the harness's headless shell, talked to the way its bridge does.

#include <string>

#include "shell_harness.hpp"
#include "support/headless_page.hpp"

namespace ruvo::test {

struct PageClient : HeadlessPage {
    // Opens the window's address and loads its bridge.
    static PageClient open(HeadlessHarness& harness, const std::string& label = "main") {
        return PageClient{HeadlessPage::open(harness.address(label))};
    }
};

}  // namespace ruvo::test
