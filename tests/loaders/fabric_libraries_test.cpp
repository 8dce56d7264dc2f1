#include "loaders/fabric_libraries.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/runtime.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/loader_services_fake.hpp"
#include "loaders/basics/maven_path.hpp"
#include "loaders/fabric_meta.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::loaders {
namespace {

std::string sha1_of(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

std::string jar_bytes(std::string_view name) { return fmt::format("PK-jar-of-{}", name); }

class FabricLibraries : public test::TempDirTest {
protected:
    fakes::LoaderServices services;
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { services.apply_to(e); }};
    const core::http::HttpClient& client = core::http::shared_http_client();
    std::filesystem::path folder = temp / "libraries";

    std::string maven_base() const { return services.server.origin() + "/maven//"; }

    // Serves the library's jar (and, when asked, its ".sha1") below the fake maven.
    void serve(const FabricLibrary& library, test::FakeResponse jar, std::optional<std::string> sha1_file = {}) {
        const std::string path = "/maven/" + maven_path(library.name).value();
        services.server.route("GET", path, std::move(jar));
        if (sha1_file) services.server.route("GET", path + ".sha1", test::FakeResponse{.body = *sha1_file});
    }

    FabricLibrary library(std::string name, bool carry_sha1 = true) const {
        std::optional<std::string> sha1;
        if (carry_sha1) sha1 = sha1_of(jar_bytes(name));
        return {std::move(name), maven_base(), std::move(sha1)};
    }

    std::size_t maven_requests() const {
        const auto all = services.server.requests();
        return static_cast<std::size_t>(std::ranges::count_if(
            all, [](const test::RecordedRequest& request) { return request.path().starts_with("/maven/"); }));
    }

    Result<std::vector<FabricLibraryFile>> download(std::vector<FabricLibrary> libraries) {
        return test::run_on_runtime(download_fabric_libraries(client, std::move(libraries), folder));
    }

    std::filesystem::path file_of(const FabricLibrary& library) const { return folder / maven_path(library.name).value(); }
};

// The published profile of loader 0.19.3, its libraries in our fake maven, and digests for the
// bytes the fake serves.
std::string profile_from_fixture(const std::string& maven_base) {
    auto published = nlohmann::json::parse(fakes::read_fixture("fabric/loader-installer-json/0.19.3.json"));
    auto libraries = published["libraries"]["common"];
    for (auto& library : libraries) {
        library["url"] = maven_base;
        library["sha1"] = sha1_of(jar_bytes(library["name"].get<std::string>()));
    }
    return nlohmann::json{{"id", "fabric-loader-0.19.3-1.21.1"},
                          {"mainClass", published["mainClass"]["client"]},
                          {"libraries", libraries}}
        .dump();
}

TEST_F(FabricLibraries, TheFabricStageFetchesOnceAndARepeatAsksOnlyTheService) {
    const auto profile_body = profile_from_fixture(maven_base());
    services.server.route("GET", "/v2/versions/loader/1.21.1/0.19.3/profile/json",
                          test::FakeResponse{.body = profile_body});
    auto stage = [&]() -> Result<std::vector<FabricLibraryFile>> {
        if (!fetch_fabric_loader_versions(client, "1.21.1")) return fail(std::string("no Fabric"));
        auto version = resolve_fabric_loader_version(client, "1.21.1");
        if (!version) return fail(version.error());
        auto profile = fetch_fabric_profile(client, "1.21.1", *version);
        if (!profile) return fail(profile.error());
        EXPECT_EQ(profile->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
        for (const auto& library : profile->libraries) serve(library, {.body = jar_bytes(library.name)});
        return download(profile->libraries);
    };

    const auto first = stage();
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_EQ(first->size(), 6U);
    EXPECT_EQ((*first)[0], (FabricLibraryFile{"org.ow2.asm:asm:9.10.1", folder / "org/ow2/asm/asm/9.10.1/asm-9.10.1.jar"}));
    EXPECT_EQ((*first)[5].name, "net.fabricmc:sponge-mixin:0.17.3+mixin.0.8.7");
    for (const auto& file : *first) EXPECT_EQ(test::TempDir::read(file.path), jar_bytes(file.name));
    EXPECT_EQ(maven_requests(), 6U);

    const auto requests_before = services.request_count();
    const auto again = stage();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(services.request_count() - requests_before, 3U);  // two lists and the profile
    EXPECT_EQ(maven_requests(), 6U);
}

TEST_F(FabricLibraries, ADownloadMustMatchTheCarriedDigest) {
    auto asm_library = library("org.ow2.asm:asm:9.10.1");
    asm_library.sha1 = "ada2141c0cc52ee8f5c48cd5fa4ce0e794f22236";  // the published jar's, not the fake's
    serve(asm_library, {.body = jar_bytes(asm_library.name)});
    const auto answer = download({asm_library});
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find("SHA-1"), std::string::npos) << answer.error();
    EXPECT_FALSE(std::filesystem::exists(file_of(asm_library)));
}

TEST_F(FabricLibraries, WithoutACarriedDigestThePublishedSha1FileDecides) {
    const auto good = library("g:good:1", false);
    const auto wrong = library("g:wrong:1", false);
    const auto missing = library("g:missing:1", false);
    serve(good, {.body = jar_bytes(good.name)}, sha1_of(jar_bytes(good.name)) + "  good-1.jar\n");
    serve(wrong, {.body = jar_bytes(wrong.name)}, sha1_of("other bytes"));
    serve(missing, {.body = jar_bytes(missing.name)});

    const auto fetched = download({good});
    ASSERT_TRUE(fetched.has_value()) << fetched.error();
    EXPECT_EQ(test::TempDir::read(file_of(good)), jar_bytes(good.name));

    const auto refused = download({wrong});
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("SHA-1"), std::string::npos) << refused.error();
    EXPECT_FALSE(std::filesystem::exists(file_of(wrong)));

    const auto url = services.server.origin() + "/maven/g/missing/1/missing-1.jar";
    EXPECT_EQ(download({missing}).error(), fmt::format("No SHA-1 for {}: 404 Not Found", url));
    EXPECT_FALSE(std::filesystem::exists(file_of(missing)));
}

TEST_F(FabricLibraries, FilesInPlaceAreKeptByDigestElseBySize) {
    struct Case {
        FabricLibrary library;
        std::string present;
        bool fetched;
    };
    const Case cases[] = {
        {library("g:same:1"), jar_bytes("g:same:1"), false},
        {library("g:stale:1"), "damaged", true},
        {library("g:sized:1", false), "damaged but not empty", false},
        {library("g:empty:1", false), "", true},
    };
    for (const auto& c : cases) {
        temp.write(("libraries/" + maven_path(c.library.name).value()), c.present);
        serve(c.library, {.body = jar_bytes(c.library.name)}, sha1_of(jar_bytes(c.library.name)));
        const auto before = maven_requests();
        const auto answer = download({c.library});
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(maven_requests() > before, c.fetched) << c.library.name;
        EXPECT_EQ(test::TempDir::read(file_of(c.library)), c.fetched ? jar_bytes(c.library.name) : c.present);
    }
}

TEST_F(FabricLibraries, NamesWithoutAPathAreLeftOutAndUrlsJoinWithOneSlash) {
    const auto kept = library("g:kept:1");
    serve(kept, {.body = jar_bytes(kept.name)});
    const auto answer = download({FabricLibrary{"g:broken", maven_base(), std::nullopt}, kept,
                                  FabricLibrary{"g:..:1", maven_base(), std::nullopt}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, (std::vector<FabricLibraryFile>{{kept.name, file_of(kept)}}));
    EXPECT_EQ(services.requests_to("/maven/g/kept/1/kept-1.jar"), 1U);
    EXPECT_EQ(fabric_library_url({"a:b:1", "https://m///", {}}, "a/b/1/b-1.jar"), "https://m/a/b/1/b-1.jar");
    EXPECT_EQ(download({}), std::vector<FabricLibraryFile>{});
}

TEST_F(FabricLibraries, ALaterFailureIsReportedOnlyAfterEarlierLibrariesFinish) {
    const auto slow = library("g:slow:1");
    const auto failing = library("g:failing:1", false);  // no digest anywhere: fails at once
    const auto quick = library("g:quick:1");
    serve(slow, {.body = jar_bytes(slow.name), .trickle = test::Trickle{.bytes = 2, .every = std::chrono::milliseconds(40)}});
    serve(failing, {.body = jar_bytes(failing.name)});
    serve(quick, {.body = jar_bytes(quick.name)});

    const auto answer = download({slow, failing, quick});
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("No SHA-1 for ")) << answer.error();
    // The first library was not stopped by the second's failure.
    EXPECT_EQ(test::TempDir::read(file_of(slow)), jar_bytes(slow.name));
}

TEST_F(FabricLibraries, ACancelledPreparationStopsTheDownloadsAndLeavesNoPartFiles) {
    const auto slow = library("g:slow:1");
    serve(slow, {.body = std::string(4000, 'x'), .trickle = test::Trickle{.bytes = 1, .every = std::chrono::milliseconds(50)}});
    auto running = test::start_on_runtime(launch::run_in_launch_preparation(
        std::nullopt, [this, slow](launch::LaunchStop stop) {
            return download_fabric_libraries(client, {slow}, folder, std::move(stop));
        }));
    ASSERT_TRUE(test::wait_until([&] { return maven_requests() > 0; }));
    ASSERT_EQ(maven_requests(), 1U);
    test::run_on_runtime(launch::cancel_launch_preparation());
    const auto answer = running.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "LAUNCH_CANCELLED");
    ASSERT_TRUE(core::wait_for_runtime_idle(std::chrono::seconds(30)));
    EXPECT_EQ(test::names_in(file_of(slow).parent_path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvo::loaders
