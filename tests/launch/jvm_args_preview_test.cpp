// The JVM arguments preview of the settings screen, its records fetched from an HTTPS fake of
// the metadata service as a launch fetches them.

#include "launch/jvm_args_preview.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/json/json.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {
namespace {

std::string published(std::string_view relative) {
    return test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / relative);
}

// A manifest listing the records it serves, each with the SHA-1 of its bytes.
class PreviewMetadata {
public:
    // Each call adds one entry and routes the manifest again with everything served so far, so
    // after 1.8.9 and 1.8.9-tuned it lists both. The SHA-1 is taken from the very bytes the route
    // returns, so the two cannot drift apart.
    void serve(const std::string& id, const std::string& bytes) {
        const auto path = "/v1/packages/" + id + ".json";
        entries_.push_back({{"id", id}, {"type", "release"}, {"url", server.url(path)},
                            {"sha1", core::digest_hex(bytes, "sha1").value()}});
        server.route("GET", path, {.body = bytes});
        server.route("GET", "/mc/game/version_manifest_v2.json",
                     {.body = nlohmann::ordered_json{{"versions", entries_}}.dump()});
    }

    // Declared before endpoints_, whose callback uses it, and therefore destroyed after it.
    test::FakeHttpServer server{{.https = true, .hosts = {"meta.ruvo.test"}}};

private:
    test::ScopedEndpoints endpoints_{[this](core::http::Endpoints& e) {
        server.apply_to(e);
        e.mojang_meta = server.origin();
    }};
    nlohmann::ordered_json entries_ = nlohmann::ordered_json::array();
};

class JvmArgsPreviewTest : public test::TempDirTest {
protected:
    // Runs the asynchronous request to its end, so a test gets the finished answer or its error.
    // The app handle is rooted in temp, which is why natives folders and stored records are looked
    // for there.
    Result<JvmArgsPreview> preview(std::string id) {
        return test::run_on_runtime(get_version_jvm_args_preview(app, std::move(id)));
    }
    std::string natives(std::string_view id) const { return (temp / "natives" / id).string(); }

    PreviewMetadata meta;
    test::RecordingAppHandle app{temp.path()};
};

// The class path is still empty in a preview, yet -cp stays with "" behind it, and the pair makes
// up two of the five entries.
TEST_F(JvmArgsPreviewTest, ALegacyRecordGivesTheFiveDefaultsEndingInAnEmptyClassPath) {
    meta.serve("1.8.9", published("mojang/versions/1.8.9.json"));
    const auto answer = preview("1.8.9");
    ASSERT_TRUE(answer) << answer.error();
    const JvmArgsPreview expected{.version_id = "1.8.9",
                                  .required_java = 8,
                                  .default_jvm_args = {"-Djava.library.path=" + natives("1.8.9"),
                                                       "-Dminecraft.launcher.brand=RUVO",
                                                       "-Dminecraft.launcher.version=1.0", "-cp", ""},
                                  .custom_override = std::nullopt};
    EXPECT_EQ(*answer, expected);
    // Pins the field order and the explicit null for a missing override. The natives path is
    // inserted unescaped, which holds as long as the temp path has no character that JSON must
    // escape.
    EXPECT_EQ(json::write_record_compact(*answer),
              R"({"version_id":"1.8.9","required_java":8,"default_jvm_args":["-Djava.library.path=)" +
                  natives("1.8.9") +
                  R"(","-Dminecraft.launcher.brand=RUVO","-Dminecraft.launcher.version=1.0","-cp",""],"custom_override":null})");
    // Fetched as a launch would, and kept: what version loading stores stays.
    EXPECT_TRUE(std::filesystem::exists(temp / "versions/1.8.9/1.8.9.json"));
}

// The launcher name placeholder is expected to remain as written in the record, unlike in the
// defaults of a legacy record, where the brand reads RUVO.
TEST_F(JvmArgsPreviewTest, AModernRecordFillsOnlyTheNativesFolderAndTheClassPath) {
    meta.serve("1.20.1", published("mojang/versions/1.20.1.json"));
    const auto answer = preview("1.20.1");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->required_java, 17u);
    const auto& args = answer->default_jvm_args;
    const auto has = [&](const std::string& arg) { return std::ranges::find(args, arg) != args.end(); };
    EXPECT_TRUE(has("-Djava.library.path=" + natives("1.20.1")));
    EXPECT_TRUE(has("-Dminecraft.launcher.brand=${launcher_name}"));
    const auto cp = std::ranges::find(args, "-cp");
    ASSERT_NE(cp, args.end());
    // Guards the read below: with -cp as the last argument, cp + 1 would be the end iterator.
    ASSERT_NE(cp + 1, args.end());
    EXPECT_EQ(*(cp + 1), "");
}

// The child repeats the base record in full, so five arguments after the merge also show that the
// defaults are not doubled. The natives folder takes the child's id, not that of the base.
TEST_F(JvmArgsPreviewTest, AnInheritingRecordIsPreviewedMerged) {
    meta.serve("1.8.9", published("mojang/versions/1.8.9.json"));
    auto child = nlohmann::ordered_json::parse(published("mojang/versions/1.8.9.json"));
    child["id"] = "1.8.9-tuned";
    child["inheritsFrom"] = "1.8.9";
    meta.serve("1.8.9-tuned", child.dump());
    const auto answer = preview("1.8.9-tuned");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->version_id, "1.8.9-tuned");
    EXPECT_EQ(answer->default_jvm_args.front(), "-Djava.library.path=" + natives("1.8.9-tuned"));
    EXPECT_EQ(answer->default_jvm_args.size(), 5u);
    const auto requests = meta.server.requests();
    EXPECT_TRUE(std::ranges::any_of(requests, [](const auto& r) { return r.path() == "/v1/packages/1.8.9.json"; }))
        << "the base record was fetched for the merge";
}

TEST_F(JvmArgsPreviewTest, FailuresAreThoseOfTheStepThatFailed) {
    const auto unsafe = preview("../1.8.9");
    ASSERT_FALSE(unsafe);
    EXPECT_EQ(unsafe.error(), "Unsafe file name: ../1.8.9");
    EXPECT_TRUE(meta.server.requests().empty()) << "refused before anything was fetched";

    // A manifest must be served first, so that the lookup of 0.0.1 fails and not the fetch of the
    // manifest.
    meta.serve("1.8.9", published("mojang/versions/1.8.9.json"));
    const auto unknown = preview("0.0.1");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Version '0.0.1' not found in manifest");
}

// The text is handed on untrimmed, even when it is all blanks, although building the launch
// arguments treats blanks as absent. The id must match whole: entries for "1.8.9 " with a trailing
// space and for "1.8" give no override for 1.8.9.
TEST(BuildJvmArgsPreview, TheOverrideIsThePlayersTextForExactlyThisId) {
    const auto merged = versions::read_version_details(published("mojang/versions/1.8.9.json")).value();
    const std::pair<std::map<std::string, std::string>, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{{"1.8.9", "   "}}, "   "},
        {{{"1.8.9", " -Xss4M  -XX:+UseG1GC "}}, " -Xss4M  -XX:+UseG1GC "},
        {{{"1.8.9 ", "-Xss4M"}, {"1.8", "-Xss2M"}}, std::nullopt},
    };
    for (const auto& [entries, expected] : cases) {
        settings::Settings settings;
        settings.version_jvm_args = entries;
        EXPECT_EQ(build_jvm_args_preview(merged, "1.8.9", settings, "/data").custom_override, expected);
    }
}

}  // namespace
}  // namespace ruvo::launch
