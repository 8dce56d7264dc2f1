// Paths the page gives, through ruvo-call: a relative one is refused and the launcher's working
// folder is neither read nor written, even where it holds what the path names.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::tools {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its content, for a before-and-after comparison.
std::map<std::string, std::string> contents_below(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto name = fs::relative(entry.path(), folder).string();
        // Folders get a marker so that a newly made empty folder also shows as a difference. The
        // map sorts by relative name, so the unspecified order of the directory walk cannot affect
        // the comparison.
        found[name] = entry.is_regular_file() ? test::TempDir::read(entry.path()) : "(folder)";
    }
    return found;
}

class PagePathCalls : public test::TempDirTest {
protected:
    PagePathCalls() {
        temp.write("endpoints.json", R"({"modrinth_api":"http://127.0.0.1:9","mojang_meta":"http://127.0.0.1:9"})");
    }

    call_child::RuvoCallOutcome call(const std::string& command, const nlohmann::json& args, const fs::path& cwd) {
        return call_child::run_ruvo_call(temp.path(), {command, args.dump()},
                                         {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                          {"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}},
                                         cwd);
    }

    // The folders a relative path would land in, each holding what the rows' paths name.
    fs::path make_work_folder() const {
        // What the rows read by a relative name exists here: a command that resolved it against
        // the working folder would find it, so a refusal cannot come from a missing file.
        const auto folder = temp / "work";
        fs::create_directories(folder / "games");
        const auto pack = test::info_zip(temp, "pack.zip", {{"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"x"}})"}});
        const auto shader = test::info_zip(temp, "shader.zip", {{"shaders/final.fsh", "void main() {}"}});
        fs::rename(pack, folder / "pack.zip");
        fs::rename(shader, folder / "shader.zip");
        return folder;
    }
    fs::path make_game_folder() const {
        const auto folder = temp / ".minecraft";
        fs::create_directories(folder / "cloud-mods" / "pack");
        return folder;
    }
    fs::path make_backgrounds_folder() const {
        const auto folder = temp / "RUVO" / "backgrounds";
        fs::create_directories(folder);
        // A real picture, so that the null answer expected for bg.png cannot be put down to a file
        // that does not decode.
        test::run_tool_ok({"convert", "-size", "16x16", "xc:#c86400", (folder / "bg.png").string()});
        return folder;
    }

    // These are set up in the order declared, once the base class has made temp, which the helpers
    // need.
    const fs::path work = make_work_folder();
    const fs::path game = make_game_folder();
    const fs::path backgrounds = make_backgrounds_folder();
};

TEST_F(PagePathCalls, ARelativePathIsRefusedAndTheWorkingFolderUntouched) {
    const auto skin_png = temp / "skin.png";
    // PNG32 makes ImageMagick write RGBA even though the picture is fully transparent. The skin is
    // a proper 64x64 image so that the path is the only thing left to refuse.
    test::run_tool_ok({"convert", "-size", "64x64", "xc:none", ("PNG32:" + skin_png.string())});
    const std::string skin = core::encode_base64(test::TempDir::read(skin_png));
    const std::string absolute_pack = (work / "pack.zip").string();
    constexpr std::string_view refused = "Please choose an absolute path.";

    // cwd is the folder in which the row's relative path would resolve to something; fails picks
    // the expected exit code, 1 for a refusal and 0 otherwise.
    struct Row {
        std::string command;
        nlohmann::json args;
        fs::path cwd;
        std::string answer;  // the refusal, or the whole answer of a command that never fails
        bool fails = true;
    };
    // import_resource_packs mixes an absolute path with a relative one: a single relative entry
    // must refuse the whole call. The last row's command reports no error, so its refusal is the
    // answer null with exit code 0.
    const std::vector<Row> rows = {
        {"export_created_skin", {{"path", "relative.png"}, {"dataBase64", skin}}, work,
         std::string(refused)},
        {"export_created_skin", {{"path", "./out/skin.png"}, {"dataBase64", skin}}, work,
         std::string(refused)},
        {"export_resource_pack", {{"packName", "pack.zip"}, {"destPath", "copy.zip"}}, work,
         std::string(refused)},
        {"import_resource_packs", {{"paths", {absolute_pack, "pack.zip"}}, {"mcVersion", "1.20.1"}},
         work, std::string(refused)},
        {"export_shader_pack", {{"name", "shader.zip"}, {"destPath", "copy.zip"}}, work,
         std::string(refused)},
        {"import_shader_packs", {{"paths", {"shader.zip"}}}, work, std::string(refused)},
        {"add_game_instance", {{"name", "G"}, {"path", "games"}}, work,
         "Please choose an absolute folder path."},
        {"verify_mod_files", {{"folder", "cloud-mods/pack"}, {"files", nlohmann::json::array()}},
         game, "Invalid mods folder."},
        {"extract_background_accent", {{"path", "bg.png"}}, backgrounds, "null", false},
    };
    for (const Row& row : rows) {
        // The base64 skin would flood the trace, so the arguments are cut to 80 characters.
        SCOPED_TRACE(row.command + " " + row.args.dump().substr(0, 80));
        // Taken anew for each row because rows share folders; a change made by one row is then not
        // blamed on the next.
        const auto before = contents_below(row.cwd);
        const auto outcome = call(row.command, row.args, row.cwd);
        EXPECT_EQ(outcome.code, row.fails ? 1 : 0) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out, row.answer + "\n");
        EXPECT_EQ(contents_below(row.cwd), before);
    }
}

}  // namespace
}  // namespace ruvo::tools
