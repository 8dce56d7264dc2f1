/*
 * Tests how a loader and a Minecraft version become one installer build, in process against fake
 * services. The plain lookup asks the service and returns an error, a build, or "none" when the
 * service answered but lists nothing suitable. The cached lookup wraps it: a build found online is
 * written to a JSON file under the given folder, and that file is read only when the request
 * fails. A launch cancelled meanwhile must end the lookup instead of using the file.
 */
#include "loaders/loader_builds.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/http/clients.hpp"
#include "support/loader_services_fake.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::loaders {
namespace {

// An answer that found no build (and no error).
bool is_none(const LoaderBuildAnswer& answer) { return answer.has_value() && !answer->has_value(); }

// The endpoints member captures the services, so it must be declared after them: it is built once
// the server exists and is destroyed before the server goes.
class LoaderBuilds : public test::TempDirTest {
protected:
    fakes::LoaderServices services;
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { services.apply_to(e); }};

    // The version appears twice, as folder and in the file name, which is why a version that
    // cannot name a file cannot be used as a build.
    std::string forge_installer(std::string_view version) const {
        return fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar", services.server.origin(), version,
                           version);
    }
};

TEST_F(LoaderBuilds, ForgeTakesTheRecommendedElseTheLatestPromotion) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1.20.1", "1.20.1-47.2.0"},
        {"1.19.4", "1.19.4-45.1.0"},
        {"1.21.1", std::nullopt},
        {"1.20.1 ", std::nullopt},  // used as given
        // A recommended build that could not name its files is not listed.
        {"1.18.2", "1.18.2-40.2.10"},
    };
    // The answer has two layers: the outer one holds an error or a result, the inner one a build
    // or nothing. A version without a promotion must pass the outer check and be empty inside.
    for (const auto& [minecraft, maven_version] : cases) {
        const auto build = resolve_loader_build(ModLoader::forge, minecraft);
        ASSERT_TRUE(build.has_value()) << build.error();
        if (!maven_version) {
            EXPECT_EQ(*build, std::nullopt) << minecraft;
            continue;
        }
        EXPECT_EQ(*build, (CachedBuild{*maven_version, forge_installer(*maven_version)})) << minecraft;
    }
}

// The prefix for 1.21.1 is "21.1.", looked up in the main list. 1.20.1 goes to another artifact,
// named forge rather than neoforge, whose versions carry the Minecraft version in front.
TEST_F(LoaderBuilds, NeoForgeTakesItsListByVersionPrefixAnd1201FromTheLegacyArtifact) {
    const auto origin = services.server.origin();
    auto main = resolve_loader_build(ModLoader::neoforge, "1.21.1");
    ASSERT_TRUE(main.has_value()) << main.error();
    // 21.1.99 would be the greatest, but its name leaves its folder.
    EXPECT_EQ(*main, (CachedBuild{"21.1.77", origin + "/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"}));
    EXPECT_EQ(services.requests_to(fakes::neoforge_list_path), 1U);

    auto legacy = resolve_loader_build(ModLoader::neoforge, "1.20.1");
    ASSERT_TRUE(legacy.has_value()) << legacy.error();
    EXPECT_EQ(*legacy, (CachedBuild{"1.20.1-47.1.106",
                                    origin + "/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"}));
    // Still 1 from the lookup of 1.21.1, so the legacy lookup did not touch the main list.
    EXPECT_EQ(services.requests_to(fakes::neoforge_list_path), 1U);
    EXPECT_EQ(services.requests_to(fakes::neoforge_legacy_list_path), 1U);

    EXPECT_TRUE(is_none(resolve_loader_build(ModLoader::neoforge, "1.19.2")));
    // 1.19.2 does have a prefix and may send a request, so the count is taken only after it.
    const auto before = services.request_count();
    for (const char* minecraft : {"24w14a", "1", "1.21-pre1"}) {
        EXPECT_TRUE(is_none(resolve_loader_build(ModLoader::neoforge, minecraft))) << minecraft;
    }
    EXPECT_EQ(services.request_count(), before);  // no prefix, no request
}

TEST_F(LoaderBuilds, ServiceFailuresNameTheAddress) {
    const std::string promotions = services.server.url(fakes::promotions_path);
    const std::string neoforge = services.server.url(fakes::neoforge_list_path);
    services.server.route("GET", std::string(fakes::promotions_path), test::FakeResponse{.status = 503});
    EXPECT_EQ(resolve_loader_build(ModLoader::forge, "1.20.1").error(), promotions + ": 503 Service Unavailable");

    // The number stands where a string belongs. The whole answer is refused, even though the
    // version asked for is not the one with the bad value.
    services.server.route("GET", std::string(fakes::promotions_path),
                          test::FakeResponse{.body = R"({"promos": {"1.20.1-latest": 47}})"});
    EXPECT_TRUE(resolve_loader_build(ModLoader::forge, "1.21.1").error().starts_with(promotions + ": invalid type"));

    // A repeated field is an error rather than a silent override. Column 35 is the closing quote
    // of the second "versions".
    services.server.route("GET", std::string(fakes::neoforge_list_path),
                          test::FakeResponse{.body = R"({"versions": ["21.1.1"], "versions": []})"});
    EXPECT_EQ(resolve_loader_build(ModLoader::neoforge, "1.21.1").error(),
              neoforge + ": duplicate field `versions` at line 1 column 35");

    // The service's list must be an object; an array in its place is refused, although a cached
    // build file may take that form.
    services.server.route("GET", std::string(fakes::neoforge_list_path), test::FakeResponse{.body = "[[\"21.1.1\"]]"});
    EXPECT_EQ(resolve_loader_build(ModLoader::neoforge, "1.21.1").error(),
              neoforge + ": invalid type: sequence, expected struct NeoForgeVersionList at line 1 column 0");
}

// The order matters: the first call fills the cache, the closed port then forces the fallback, and
// the last check needs the services back.
TEST_F(LoaderBuilds, TheCachedBuildIsWrittenOnlineAndReadOnlyWhenOnlineFails) {
    const auto file = temp / "loaders" / "forge-1.20.1.json";
    const auto online = resolve_loader_build_cached(ModLoader::forge, "1.20.1", temp.path());
    ASSERT_TRUE(online.has_value()) << online.error();
    EXPECT_EQ(test::TempDir::read(file),
              fmt::format(R"({{"maven_version":"1.20.1-47.2.0","installer_url":"{}"}})", forge_installer("1.20.1-47.2.0")));

    {
        // Lives only for this block. When it ends, the fake services are reachable again for the
        // check after it.
        test::ScopedEndpoints offline(fakes::point_at_closed_port);
        // Equality with the online answer shows that both version and address survive the round
        // trip through the file.
        EXPECT_EQ(resolve_loader_build_cached(ModLoader::forge, "1.20.1", temp.path()), online);
        // Nothing cached for this version: the error of the request.
        const auto missing = resolve_loader_build_cached(ModLoader::forge, "1.19.4", temp.path());
        ASSERT_FALSE(missing.has_value());
        EXPECT_TRUE(missing.error().starts_with(std::string(fakes::closed_origin) + "/net/minecraftforge/forge/promotions_slim.json: "))
            << missing.error();
    }
    // An online "none" does not consult the file.
    temp.write("loaders/forge-1.21.1.json", R"({"maven_version":"1.21.1-1.0","installer_url":"x"})");
    EXPECT_TRUE(is_none(resolve_loader_build_cached(ModLoader::forge, "1.21.1", temp.path())));
}

// The cache folder given here is a plain file, so nothing can be created below it. The build is
// already known by then, and losing the cache must not lose the answer.
TEST_F(LoaderBuilds, AFailedCacheWriteStillAnswersTheBuild) {
    temp.write("not-a-folder", "");
    const auto build = resolve_loader_build_cached(ModLoader::forge, "1.20.1", temp / "not-a-folder");
    ASSERT_TRUE(build.has_value()) << build.error();
    EXPECT_EQ((*build)->maven_version, "1.20.1-47.2.0");
}

TEST_F(LoaderBuilds, ACancelledLaunchDoesNotFallBackToTheCachedBuild) {
    // A usable cached build is put in place first, so a wrong fallback would show up as a build
    // instead of the cancel error.
    temp.write("loaders/forge-1.20.1.json", R"({"maven_version":"1.20.1-47.2.0","installer_url":"u"})");
    auto scope = launch::PreparationRegistration::enter(std::nullopt);
    ASSERT_TRUE(scope.has_value());
    // The cancel answers only once this scope has ended.
    auto cancelling = test::start_on_runtime(launch::cancel_launch_preparation());
    // The cancel runs on another thread, so the lookup must wait until the stop signal is visible,
    // or it could finish as an ordinary online answer.
    ASSERT_TRUE(test::wait_until([&] { return scope->stop().cancelled(); }));
    const auto answer = resolve_loader_build_cached(ModLoader::forge, "1.20.1", temp.path(), scope->stop());
    EXPECT_EQ(answer, LoaderBuildAnswer(launch::launch_cancelled()));
    // The scope has to end before get(), since the cancel waits for it; the other way round the
    // test would hang.
    scope.reset();
    cancelling.get();
}

TEST_F(LoaderBuilds, DamagedOrUnsafeCachedBuildsCountAsMissing) {
    test::ScopedEndpoints offline(fakes::point_at_closed_port);
    // The flag tells whether the content can serve as a build. An unknown extra field and the
    // array form with the values in field order are accepted. A missing field, a repeated field,
    // text that is not JSON and a version that would leave its folder are not.
    const std::pair<const char*, bool> files[] = {
        {R"({"maven_version":"21.1.5","installer_url":"https://x/i.jar","extra":1})", true},
        {R"(["21.1.5","https://x/i.jar"])", true},
        {R"({"maven_version":"21.1.5"})", false},
        {R"({"maven_version":"21.1.5","maven_version":"21.1.6","installer_url":"u"})", false},
        {"not json", false},
        {R"({"maven_version":"21.1.5/../../x","installer_url":"https://x/i.jar"})", false},
    };
    for (const auto& [content, usable] : files) {
        temp.write("loaders/neoforge-1.21.1.json", content);
        const auto answer = resolve_loader_build_cached(ModLoader::neoforge, "1.21.1", temp.path());
        // With the port closed, an unusable file leaves only the request's error, so the answer
        // holds no value at all rather than "none".
        EXPECT_EQ(answer.has_value(), usable) << content;
        if (usable) {
            EXPECT_EQ((*answer)->maven_version, "21.1.5");
        }
    }
}

TEST_F(LoaderBuilds, CacheFileNamesNeverMakeFolders) {
    // Both kinds of slash become underscores, so a version taken from outside stays a single file
    // name directly under the folder.
    EXPECT_EQ(cached_build_path("/l", ModLoader::neoforge, "a/b\\c"), std::filesystem::path("/l/neoforge-a_b_c.json"));
    EXPECT_EQ(cached_build_path("/l", ModLoader::forge, "1.20.1"), std::filesystem::path("/l/forge-1.20.1.json"));
}

}  // namespace
}  // namespace ruvo::loaders
