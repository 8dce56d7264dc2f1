// The background commands through ruvo-call, as the front end reaches them: a child process
// whose home holds the standard game folder.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::media {
namespace {

namespace fs = std::filesystem;

class BackgroundCalls : public test::TempDirTest {
protected:
    // Relative to the child's home, which is the temp folder; the tests look here directly to
    // check what the commands did on disk.
    fs::path folder() const { return temp / ".minecraft" / "ruvo" / "backgrounds"; }

    // Drops one line end, so that answers and refusals can be compared as exact text.
    tools::call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), std::move(args));
        if (outcome.out.ends_with('\n')) outcome.out.pop_back();
        return outcome;
    }
    // For calls that must succeed. Parsing without exceptions turns bad output into a discarded
    // value, so the test fails on its comparison instead of being thrown out.
    nlohmann::json answer(std::vector<std::string> args) {
        auto outcome = call(args);
        EXPECT_EQ(outcome.code, 0) << args[0] << ": " << outcome.out << outcome.err;
        return nlohmann::json::parse(outcome.out, nullptr, false);
    }
    // For calls that must be refused: exit code 1, with the message on standard output rather than
    // the error stream.
    std::string refusal(std::vector<std::string> args) {
        auto outcome = call(args);
        EXPECT_EQ(outcome.code, 1) << args[0] << ": " << outcome.out;
        return outcome.out;
    }
};

// One story in order: the later steps use the file and the names that the import at the start
// made.
TEST_F(BackgroundCalls, ImportListRenameDeleteAndClear) {
    const fs::path body = temp.write("drop.bin", "picture bytes");
    // The name travels percent-encoded in a header. It is answered decoded, but stored with a
    // prefix before the first dash and the space replaced by an underscore.
    const auto imported = answer({"import_background_bytes", "--body", body.string(), "--header",
                                  "x-file-name: My%20Photo.png"});
    EXPECT_EQ(imported["filename"], "My Photo.png");
    EXPECT_EQ(imported["media_type"], "image");
    const fs::path stored = imported["path"].get<std::string>();
    EXPECT_EQ(stored.parent_path(), folder());
    EXPECT_TRUE(stored.filename().string().ends_with("-My_Photo.png"));
    EXPECT_FALSE(imported.contains("accent_color"));  // the bytes are no picture

    // Without the expected header, or with raw bytes beyond ASCII in it, no file name is accepted,
    // so there is no extension to tell the type by.
    for (const char* header : {"x-other: a.png", "x-file-name: caf\xC3\xA9.png"}) {
        EXPECT_EQ(refusal({"import_background_bytes", "--body", body.string(), "--header", header}),
                  "Unsupported file type. Use an image or video.");
    }
    EXPECT_EQ(refusal({"import_background_bytes", "--body", temp.write("empty.bin", "").string(), "--header",
                       "x-file-name: a.png"}),
              "This file is empty or too large.");

    temp.write(".minecraft/ruvo/backgrounds/old.webm", "v");
    // The old date makes the order certain: the list has the newest first, so the fresh import
    // must come before this file.
    ASSERT_EQ(std::system(("touch -d '2001-01-01' '" + (folder() / "old.webm").string() + "'").c_str()), 0);
    const auto listed = answer({"list_backgrounds"});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["path"], stored.string());
    EXPECT_EQ(listed[1], (nlohmann::json{{"path", (folder() / "old.webm").string()},
                                         {"media_type", "video"},
                                         {"filename", "old.webm"}}));

    const auto renamed = answer({"rename_background", nlohmann::json{{"path", stored}, {"name", "  Beach: day?  "}}.dump()});
    // The part up to and including the first dash. A rename keeps it and the extension, while the
    // new name is trimmed and loses the characters a file name cannot hold: "  Beach: day?  "
    // becomes "Beach day".
    const std::string prefix = stored.filename().string().substr(0, stored.filename().string().find('-') + 1);
    EXPECT_EQ(renamed["filename"], prefix + "Beach day.png");

    // This file exists but lies outside the backgrounds folder, so the command must refuse to
    // delete it.
    EXPECT_EQ(refusal({"delete_background", nlohmann::json{{"path", body}}.dump()}), "Invalid background path.");
    EXPECT_EQ(answer({"delete_background", nlohmann::json{{"path", renamed["path"]}}.dump()}), nullptr);
    // Clearing removes the files, here the remaining old.webm, but leaves a subfolder alone.
    fs::create_directories(folder() / "keep");
    EXPECT_EQ(answer({"clear_custom_background"}), nullptr);
    EXPECT_EQ(test::names_in(folder()), std::vector<std::string>{"keep"});
}

TEST_F(BackgroundCalls, ImportsOfOneNameByEightProcessesAtOnceKeepEightFiles) {
    std::vector<std::thread> callers;
    // Sized before the threads start, so each one writes only its own element and needs no lock.
    // The -1 marks a call that did not report.
    std::vector<int> codes(8, -1);
    for (int i = 0; i < 8; ++i) {
        const fs::path body = temp.write("drop-" + std::to_string(i) + ".bin", "bytes " + std::to_string(i));
        // i and body are copied because they change or end with the loop round; codes is shared by
        // reference and outlives the threads, which are joined below.
        callers.emplace_back([&, i, body] {
            codes[i] = call({"import_background_bytes", "--body", body.string(), "--header", "x-file-name: same.png"}).code;
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(codes, std::vector<int>(8, 0));
    // Eight files show that no import overwrote another, although all of them asked for the same
    // name.
    EXPECT_EQ(test::names_in(folder()).size(), 8u);
}

// An import killed while it copies: the folder lists nothing cut, and what the killed import
// left behind goes with the next import.
TEST_F(BackgroundCalls, AnImportKilledWhileItCopiesLeavesNoCutFile) {
    const fs::path source = temp / "large.mp4";
    std::ofstream(source).close();
    // 1 GiB, set by resizing an empty file instead of writing the bytes. The size gives the test
    // time to catch the copy while it runs, and later tells a whole copy from a cut one.
    constexpr std::uintmax_t size = std::uintmax_t{1} << 30;
    fs::resize_file(source, size);
    fs::create_directories(folder());

    // Started directly rather than through call(), because the test needs a handle to kill the
    // process while it runs.
    platform::Command command;
    command.program = RUVO_CALL_PATH;
    command.args = {"import_background_from_path", nlohmann::json{{"sourcePath", source}}.dump()};
    // Covers the home variables of the different platforms, so the child finds its game folder
    // under the temp folder on any of them.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME"}) {
        command.environment.set(name, temp.path().string());
    }
    command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::null;
    auto child = platform::spawn(command);
    ASSERT_TRUE(child) << child.error();
    // Any file with content counts, whatever its name, since the copy may be under way under a
    // temporary one.
    const auto copying = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder(), ec)) {
            if (entry.is_regular_file(ec) && entry.file_size(ec) > 0) return true;
        }
        return false;
    };
    // Also ends when the child has exited, so a copy too quick to be seen does not run into the
    // time limit.
    ASSERT_TRUE(test::wait_until([&] { return copying() || child->try_wait().value_or(std::nullopt); }));
    ASSERT_TRUE(child->kill());
    // Waiting for the end makes sure the child writes nothing more while the folder is checked.
    ASSERT_TRUE(child->wait());

    // The list may be empty, or hold the file if the copy finished before the kill; what it shows
    // must have the full size.
    for (const auto& listed : answer({"list_backgrounds"})) {
        EXPECT_EQ(fs::file_size(listed["path"].get<std::string>()), size) << listed["path"];
    }
    const auto imported = answer({"import_background_from_path",
                                  nlohmann::json{{"sourcePath", temp.write("small.png", "picture")}}.dump()});
    // Looks at the folder itself, not the list, so hidden leftovers count too. Only the new import
    // or a complete copy of the large file may remain.
    for (const auto& name : test::names_in(folder())) {
        const fs::path file = folder() / name;
        EXPECT_TRUE(file == fs::path(imported["path"].get<std::string>()) || fs::file_size(file) == size) << name;
    }
}

}  // namespace
}  // namespace ruvo::media
