// The availability commands through ruvo-call: the real dispatcher in a child process, whose
// endpoints file points at this test's fake loader services.

#include <gtest/gtest.h>

#include "support/loader_services_fake.hpp"
#include "support/temp_dir.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::loaders {
namespace {

// The fake server lives in the test process, so a test can change its routes between calls and
// count the requests that the child made.
class LoaderAvailabilityCall : public test::TempDirTest {
protected:
    fakes::LoaderServices services;

    // Writes the endpoints file anew on each call, so one test can switch between live and dead
    // addresses. The config folder is moved under the temp folder to keep the user's own settings
    // out of the child. A nonzero exit code fails the test but still returns the output, so the
    // caller's comparison is reported too.
    std::string call(std::string endpoints_json, std::string command, std::string args) {
        temp.write("endpoints.json", endpoints_json);
        const auto outcome = tools::call_child::run_ruvo_call(
            temp.path(), {std::move(command), std::move(args)},
            {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}, {"XDG_CONFIG_HOME", (temp / "config").string()}});
        EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
        return outcome.out;
    }

    std::string check(std::string_view loader, std::string_view minecraft) {
        // Doubled braces are literal JSON braces to the formatter. The arguments go in unescaped,
        // so they must not hold quotes or backslashes.
        return call(services.endpoints_json(), "check_loader_available",
                    fmt::format(R"({{"loader":"{}","mcVersion":"{}"}})", loader, minecraft));
    }
};

TEST_F(LoaderAvailabilityCall, AnswersPerKindFromTheLoaderServices) {
    // Answers include their line end, as call() returns the output untouched. "Forge " shows that
    // a name is trimmed and lowered before it is matched.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"vanilla", "", "true\n"},
        {"forge", "1.20.1", "true\n"},    // recommended
        {"Forge ", "1.19.4", "true\n"},   // latest only
        {"forge", "1.21.1", "false\n"},   // no promotion
        {"neoforge", "1.21.1", "true\n"},
        {"neoforge", "1.19.2", "false\n"},
        {"fabric", "1.21.1", "true\n"},
        {"quilt", "1.21.1", "true\n"},    // unknown names are fabric
        {"fabric", "1.0", "false\n"},     // an empty list
    };
    for (const auto& [loader, minecraft, answer] : cases) {
        EXPECT_EQ(check(loader, minecraft), answer) << loader << " " << minecraft;
    }
    EXPECT_EQ(call(services.endpoints_json(), "check_fabric_available", R"({"mcVersion":"1.21.1"})"), "true\n");
    EXPECT_EQ(call(services.endpoints_json(), "check_fabric_available", R"({"mcVersion":"1.0"})"), "false\n");
}

TEST_F(LoaderAvailabilityCall, NeoForgeFor1201AsksOnlyTheLegacyListAndSnapshotsAskNothing) {
    // The main list has builds starting "20.1." that must not count for 1.20.1.
    services.server.route("GET", std::string(fakes::neoforge_list_path),
                          test::FakeResponse{.body = R"({"versions":["20.1.5"]})"});
    EXPECT_EQ(check("neoforge", "1.20.1"), "true\n");
    EXPECT_EQ(services.requests_to(fakes::neoforge_legacy_list_path), 1U);
    EXPECT_EQ(services.requests_to(fakes::neoforge_list_path), 0U);

    // "47.1.0" lacks the "1.20.1-" that legacy versions start with, so a list holding only it has
    // no build for 1.20.1.
    services.server.route("GET", std::string(fakes::neoforge_legacy_list_path),
                          test::FakeResponse{.body = R"({"versions":["47.1.0"]})"});
    EXPECT_EQ(check("neoforge", "1.20.1"), "false\n");

    // Taken after the earlier checks, which did send requests. A snapshot name gives no version
    // prefix to search by, so the count must not move.
    const auto before = services.request_count();
    EXPECT_EQ(check("neoforge", "24w14a"), "false\n");
    EXPECT_EQ(services.request_count(), before);
}

TEST_F(LoaderAvailabilityCall, UnreachableOrBrokenServicesAnswerFalseWithoutAnError) {
    // {0} puts the one closed address into all four fields, so no service can answer.
    const std::string down = fmt::format(R"({{"fabric_meta":"{0}","forge_files":"{0}","forge_maven":"{0}","neoforge_maven":"{0}"}})",
                                         fakes::closed_origin);
    for (const char* loader : {"fabric", "forge", "neoforge"}) {
        EXPECT_EQ(call(down, "check_loader_available", fmt::format(R"({{"loader":"{}","mcVersion":"1.20.1"}})", loader)),
                  "false\n")
            << loader;
    }
    EXPECT_EQ(call(down, "check_loader_available", R"({"loader":"vanilla","mcVersion":"1.20.1"})"), "true\n");
    EXPECT_EQ(call(down, "check_fabric_available", R"({"mcVersion":"1.21.1"})"), "false\n");

    // check() writes the live endpoints again, so these requests reach the server: forge gets JSON
    // cut off after its first key, neoforge a 500 status.
    services.server.route("GET", std::string(fakes::promotions_path), test::FakeResponse{.body = "{\"promos\":"});
    services.server.route("GET", std::string(fakes::neoforge_list_path), test::FakeResponse{.status = 500});
    EXPECT_EQ(check("forge", "1.20.1"), "false\n");
    EXPECT_EQ(check("neoforge", "1.21.1"), "false\n");
}

}  // namespace
}  // namespace ruvo::loaders
