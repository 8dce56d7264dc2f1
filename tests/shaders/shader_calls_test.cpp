// The shader commands through the real command path: ruvo-call in a home of the test's own, its
// game folder at APPDATA/.minecraft, Modrinth faked over HTTPS through an endpoints file.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "ruvo_call_child.hpp"
#include "shader_fixtures.hpp"
#include "shaders/shader_cover.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_ca.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Runs each command as a child process, so the tests see what a caller sees: an exit code and
// text. What one command must remember for the next can pass only through files under the
// temporary folder. The two servers belong to the fixture, so their request logs start empty in
// each test.
class ShaderCalls : public test::TempDirTest {
protected:
    fs::path game() const { return temp / ".minecraft"; }
    fs::path packs() const { return game() / "shaderpacks"; }

    // Writes the endpoints file anew before each start, because the child learns the servers'
    // addresses from it. One trailing newline is cut from the output so that messages can be
    // compared as whole strings.
    tools::call_child::RuvoCallOutcome run(std::vector<std::string> args) {
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), std::move(args),
                                                        {{"RUVO_ENDPOINTS", endpoints_file().string()}});
        if (outcome.out.ends_with('\n')) outcome.out.pop_back();
        return outcome;
    }
    // Passes the arguments as one JSON text and expects exit code 0. Output that is no JSON comes
    // back as a null value instead of an exception from the parser.
    Json ok(std::string command, const Json& args = Json::object()) {
        const auto outcome = run({command, args.dump()});
        EXPECT_EQ(outcome.code, 0) << command << ": " << outcome.out << outcome.err;
        const auto parsed = Json::parse(outcome.out, nullptr, false);
        return parsed.is_discarded() ? Json() : parsed;
    }
    // A refusal is exit code 1 with the bare message on standard output, so the returned text is
    // compared as it stands.
    std::string refused(std::string command, const Json& args = Json::object()) {
        const auto outcome = run({command, args.dump()});
        EXPECT_EQ(outcome.code, 1) << command << ": " << outcome.out;
        return outcome.out;
    }
    std::vector<std::string> names(const Json& list) {
        std::vector<std::string> out;
        for (const auto& pack : list["shaders"]) out.push_back(pack["name"]);
        return out;
    }

    // Two servers, so that lookups and file downloads are counted apart and a download address can
    // point at the wrong one.
    test::FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}}};
    test::FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}}};

private:
    // The child needs the test CA's certificate to accept the fake HTTPS servers. Only the cdn
    // host is listed for pack downloads, which is why the download test is refused on the api
    // host.
    fs::path endpoints_file() {
        const Json record{{"modrinth_api", api.origin()},
                          {"modrinth_cdn", cdn.origin()},
                          {"extra_ca_file", test::TestCa::shared().certificate_file().string()},
                          {"host_map", {"api.modrinth.test", "cdn.modrinth.test"}},
                          {"pack_download_hosts", {"cdn.modrinth.test"}}};
        return temp.write("endpoints.json", record.dump());
    }
};

TEST_F(ShaderCalls, ListChooseClearAndDelete) {
    const auto cover_png = test_fixtures::png_bytes(200, 100);
    temp.write(".minecraft/shaderpacks/c/shaders/final.fsh", "c");
    temp.write(".minecraft/shaderpacks/c/pack.png", cover_png);
    const auto zipped = test::info_zip(temp, "made.zip", {{"shaders/final.fsh", "z"}});
    fs::copy_file(zipped, packs() / "Zipped.zip");
    // The copy has the same bytes as made.zip, so this hash also identifies Zipped.zip, and the
    // faked answer is keyed by it.
    const auto sha1 = *core::digest_hex(test::TempDir::read(zipped), "sha1");
    api.route("POST", "/v2/version_files", {.body = Json{{sha1, {{"project_id", "p"}}}}.dump()});
    api.route("GET", "/v2/projects", {.body = Json::array({{{"id", "p"}, {"icon_url", cdn.url("/i.png")}}}).dump()});
    cdn.route("GET", "/i.png", {.body = cover_png});

    const auto listed = ok("list_shader_packs");
    // Names sort without regard to case: by byte value "Z" would come before "c". The later
    // indexes 0 and 1 rely on this order.
    EXPECT_EQ(names(listed), (std::vector<std::string>{"c", "Zipped.zip"}));
    EXPECT_EQ(listed["shaders"][1]["coverPngBase64"], *shader_pack_cover(cover_png)) << "from Modrinth";
    // The folder pack's own 200x100 pack.png is delivered as a 96x96 cover.
    EXPECT_EQ(test_fixtures::identified_size(temp, listed["shaders"][0]["coverPngBase64"].get<std::string>()),
              "96x96");
    EXPECT_EQ(listed["activeName"], nullptr);

    const auto chosen = ok("set_active_shader", {{"name", "Zipped.zip"}});
    EXPECT_EQ(chosen["activeName"], "Zipped.zip");
    EXPECT_EQ(chosen["shaders"][1]["active"], true);
    EXPECT_EQ(test::TempDir::read(game() / "optionsshaders.txt"), "shaderPack=Zipped.zip\n");
    // A name that can't be a pack and a valid name with no pack behind it get different messages.
    EXPECT_EQ(refused("set_active_shader", {{"name", ".."}}), "Invalid shader pack name.");
    EXPECT_EQ(refused("set_active_shader", {{"name", "Nope.zip"}}), "Shader pack \"Nope.zip\" was not found.");

    // Deleting the chosen pack forgets only the launcher's record; the game's file still names it.
    const auto deleted = ok("delete_shader_pack", {{"name", "Zipped.zip"}});
    EXPECT_EQ(names(deleted), std::vector<std::string>{"c"});
    // The active name may be one that the list no longer holds, so a caller can't count on finding
    // an entry for it.
    EXPECT_EQ(deleted["activeName"], "Zipped.zip");
    EXPECT_FALSE(fs::exists(game() / ".ruvo" / "active-shader.txt"));
    EXPECT_EQ(test::TempDir::read(game() / "optionsshaders.txt"), "shaderPack=Zipped.zip\n");
    EXPECT_EQ(refused("delete_shader_pack", {{"name", ".."}}), "Invalid shader pack name.");

    // Clearing writes "(off)" into the game's file and leaves the line there; the list reports
    // that as null.
    const auto cleared = ok("clear_active_shader");
    EXPECT_EQ(cleared["activeName"], nullptr);
    EXPECT_EQ(test::TempDir::read(game() / "optionsshaders.txt"), "shaderPack=(off)\n");
    // The two requests are the hash lookup and the project lookup of the first listing. The later
    // commands that return a list run in new processes, so they must find the cover on disk.
    EXPECT_EQ(api.requests().size(), 2u) << "the pack was looked up once";
}

TEST_F(ShaderCalls, ImportByPathAndByDrop) {
    const auto pack = temp.write("from/Pack.zip", "PK path");
    const auto notes = temp.write("from/notes.txt", "n");
    // The same path is given twice with a refused one between. Both copies are stored, the second
    // under a numbered name, and the refusal turns up in the notice while the command still
    // succeeds.
    const auto imported = ok("import_shader_packs", {{"paths", {pack.string(), notes.string(), pack.string()}}});
    // "Pack (2).zip" comes first because a space sorts before a dot.
    EXPECT_EQ(names(imported), (std::vector<std::string>{"Pack (2).zip", "Pack.zip"}));
    EXPECT_EQ(imported["notice"], "Only .zip shader packs or shader folders can be added.");

    const auto body = temp.write("drop.bin", "PK dropped");
    // A drop sends the raw bytes as the body and the name in a header. Only the part after the
    // last backslash becomes the file name.
    const auto dropped = run({"import_shader_pack_bytes", "--body", body.string(), "--header",
                              "x-file-name: C:\\Downloads\\Pack.zip"});
    ASSERT_EQ(dropped.code, 0) << dropped.out;
    EXPECT_EQ(names(Json::parse(dropped.out)), (std::vector<std::string>{"Pack (2).zip", "Pack (3).zip", "Pack.zip"}));
    EXPECT_EQ(Json::parse(dropped.out)["notice"], nullptr);
    EXPECT_EQ(test::TempDir::read(packs() / "Pack (3).zip"), "PK dropped");

    // One byte can't hold the two letters "PK" that a dropped pack has to start with.
    const auto one_byte = temp.write("one.bin", "P");
    const auto refused_drop =
        run({"import_shader_pack_bytes", "--body", one_byte.string(), "--header", "x-file-name: Pack.zip"});
    EXPECT_EQ(refused_drop.code, 1);
    EXPECT_EQ(refused_drop.out, "The dropped file is not a zip shader pack.");
}

TEST_F(ShaderCalls, DownloadStoresUnderAFreeNameAndKeepsTheDownloadersTexts) {
    cdn.route("GET", "/files/Down.zip", {.body = "PK downloaded"});
    // Takes the wanted name beforehand, so the download has to move on to "Down (2).zip" and leave
    // this file alone.
    temp.write(".minecraft/shaderpacks/Down.zip", "PK here first");
    const auto listed = ok("download_shader_pack", {{"url", cdn.url("/files/Down.zip")}, {"fileName", "Down.zip"}});
    EXPECT_EQ(names(listed), (std::vector<std::string>{"Down (2).zip", "Down.zip"}));
    EXPECT_EQ(test::TempDir::read(packs() / "Down (2).zip"), "PK downloaded");
    EXPECT_EQ(refused("download_shader_pack", {{"url", api.url("/files/Down.zip")}, {"fileName", "Down.zip"}}),
              "Downloads are only accepted from Modrinth or CurseForge.");
    // The address ends in .zip and its host is accepted, so it is the requested file name that is
    // refused.
    EXPECT_EQ(refused("download_shader_pack", {{"url", cdn.url("/files/Down.zip")}, {"fileName", "Down.rar"}}),
              "Only .zip files can be downloaded into this folder.");
}

TEST_F(ShaderCalls, ExportAFolderPack) {
    temp.write(".minecraft/shaderpacks/Folder/shaders/final.fsh", "f");
    // Creates the out folder, since an export into a missing folder is refused.
    temp.write("out/.keep", "");
    // Uses run and not ok, because ok returns null for unreadable output too and couldn't tell it
    // from the "null" expected here.
    const auto answer = run({"export_shader_pack",
                             Json{{"name", "Folder"}, {"destPath", (temp / "out" / "F.zip").string()}}.dump()});
    EXPECT_EQ(answer.code, 0) << answer.out;
    EXPECT_EQ(answer.out, "null");
    EXPECT_EQ(test::run_tool({"unzip", "-t", "-q", (temp / "out" / "F.zip").string()}).exit_code, 0);
    EXPECT_EQ(refused("export_shader_pack", {{"name", "Folder"}, {"destPath", (packs() / "F.zip").string()}}),
              "Save the shader outside the shaderpacks folder.");
}

}  // namespace
}  // namespace ruvo::shaders
