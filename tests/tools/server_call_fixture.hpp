#pragma once
// A test of the local server's commands through ruvo-call: the real dispatcher in a child process
// whose application data folder is the test's, with a managed server laid out by hand.

#include <string>
#include <vector>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {

class ServerCallTest : public test::TempDirTest {
protected:
    call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        return call_child::run_ruvo_call(temp.path(), std::move(args));
    }
    // The configuration of an installed 1.21.4 server on port 25566.
    void write_server_config() {
        temp.write("RUVO/servers/local/ruvo-server.json",
                   R"({"name":"Friends","version":"1.21.4","memory_mb":2048,"java_major":21,)"
                   R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566})");
    }
};

}  // namespace ruvo::tools
