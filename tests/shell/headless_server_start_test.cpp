// The headless backend's HTTP server when it cannot listen: the start fails with its reason and
// the half-made server goes without taking the process with it.

#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "shell/headless/http_server.hpp"

namespace ruvo::test {
namespace {

// Takes every descriptor the process may still open, up to a limit just above those it has.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlim_t highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = highest + 1;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
    }
    ~NoFreeDescriptor() {
        for (const int fd : taken_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST(HeadlessServerStart, AServerThatCannotListenFailsWithItsReason) {
#if defined(__SANITIZE_ADDRESS__)
    // Their own checks of the thrown error need descriptors, and report it as broken without.
    GTEST_SKIP() << "the sanitizers need free descriptors";
#endif
    Result<std::unique_ptr<shell::headless::HttpServer>> started = fail("not tried");
    {
        const NoFreeDescriptor limit;
        started = shell::headless::HttpServer::start([](const shell::headless::HttpRequest&) {
            return shell::headless::Reply{};
        });
    }
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("could not listen on 127.0.0.1"), std::string::npos) << started.error();
}

}  // namespace
}  // namespace ruvo::test
