// Runtime folders: the SHA-256 of their files, the walk over what an installer left, and the
// argument file and launch arguments pointed into the folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "server/software/runtime_file_hash.hpp"
#include "server/software/runtime_folder.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Checks the runtime folder code against ordinary shell tools: sha256sum confirms the hashes and
// find the list of files. The folder tests lay out a staging tree with put() and call
// prepare_runtime, which picks a folder name, rewrites the launch arguments and their argument
// file, and lists the .jar and .txt files with their hashes. Staging is not renamed here, so the
// new name has to be cut from a listed path before the file can be opened. A tool that cannot be
// started yields an empty string, which then shows as a mismatch.
std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (const auto got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// sha256sum prints 64 hex digits before the file name. The path is put in single quotes, so it
// must not contain one itself.
std::string sha256sum_of(const fs::path& file) { return run_tool("sha256sum '" + file.string() + "'").substr(0, 64); }

// A file of zeros without writing them: the hash still reads every byte.
void make_sparse(const fs::path& file, std::uint64_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Grows the empty file to the wanted size as a hole that reads as zeros.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

TEST(RuntimeFileHash, MatchesSha256sumAcrossBufferBorders) {
    test::TempDir temp;
    std::string bytes;
    // 196625 bytes, which is three blocks of 65536 and 17 more. The pattern repeats every 251
    // bytes and 65536 leaves a remainder of 25, so neighbouring blocks differ and one that was
    // skipped, repeated or swapped would change the hash.
    for (std::size_t i = 0; i < 3 * 65536 + 17; ++i) bytes += static_cast<char>((i * 131) % 251);
    // No data at all, exactly one block, and several blocks with a short rest.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {{"empty.jar", ""}, {"one-buffer.jar", bytes.substr(0, 65536)}, {"uneven.jar", bytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = temp.write(c.name, c.content);
        // A failed hash turns into "(error)", which no sha256sum output equals.
        EXPECT_EQ(hash_runtime_file(file).value_or("(error)"), sha256sum_of(file));
    }
    EXPECT_EQ(error_of(hash_runtime_file(temp / "missing.jar")), "No such file or directory (os error 2)");
}

TEST(RuntimeFileHash, TheLimitIsInclusive) {
    test::TempDir temp;
    make_sparse(temp / "at-limit.jar", runtime_file_limit);
    auto digest = hash_runtime_file(temp / "at-limit.jar");
    ASSERT_TRUE(digest) << digest.error();
    // Only the length is looked at here, as this test is about the limit; the test above compares
    // the values.
    EXPECT_EQ(digest->size(), 64u);
    make_sparse(temp / "over.jar", runtime_file_limit + 1);
    EXPECT_EQ(error_of(hash_runtime_file(temp / "over.jar")), runtime_file_too_large_text);
}

TEST(LibraryReferences, PointIntoTheRuntime) {
    // The prefix goes before "libraries" wherever a slash or backslash follows, even inside a
    // longer word. Without one, the word is changed only as the whole value of -DlibraryDirectory,
    // ended by a line feed, a quote or the end of the text. In "librarieslibraries/" only the
    // second one has the slash, so the first stays as it is.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"-p libraries/a.jar:libraries/b.jar", "-p R/libraries/a.jar:R/libraries/b.jar"},
        {"libraries\\net\\x.jar", "R/libraries\\net\\x.jar"},
        {"-DlibraryDirectory=libraries\n", "-DlibraryDirectory=R/libraries\n"},
        {"-DlibraryDirectory=libraries", "-DlibraryDirectory=R/libraries"},
        {"\"-DlibraryDirectory=libraries\" next", "\"-DlibraryDirectory=R/libraries\" next"},
        {"mylibraries/x", "myR/libraries/x"},  // also at the end of a longer word
        {"-Dnames=librariesX somelibraries", "-Dnames=librariesX somelibraries"},
        {"librarieslibraries/", "librariesR/libraries/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // "R" stands in for the folder name and keeps the expected texts short.
        EXPECT_EQ(point_libraries_into(c.text, "R"), c.expected);
    }
}

// A realistic Forge argument file: what the loader reads to find its libraries.
constexpr const char* forge_args =
    "-p libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:"
    "libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar\n"
    "--add-modules ALL-MODULE-PATH\n"
    "-DlibraryDirectory=libraries\n"
    "-DlegacyClassPath=libraries/net/minecraft/server/1.20.1-20230612.114412/server-1.20.1-20230612.114412-srg.jar\n"
    "cpw.mods.bootstraplauncher.BootstrapLauncher\n"
    "--launchTarget forgeserver\n";

constexpr const char* forge_args_path = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";

// Members are public because the lay_out functions below call put and staging through a
// RuntimeFolder reference, which code in a derived test class may not do with protected ones.
class RuntimeFolder : public test::TempDirTest {
public:
    fs::path staging() const { return temp / ".ruvo-stage-test"; }
    fs::path put(const std::string& relative, std::string_view content = "x") const {
        // Repeats the folder name from staging(), and the two have to stay equal.
        return temp.write(".ruvo-stage-test/" + relative, content);
    }
    // Takes the arguments by value: prepare_runtime rewrites its vector, and this copy is thrown
    // away. Tests that look at the rewritten arguments call prepare_runtime themselves.
    std::string prepare(std::vector<std::string> args = {"-jar", "server.jar"}) {
        // Lets a test run without having put any file, so that the error is about the missing file
        // and not about the folder.
        fs::create_directories(staging());
        return error_of(prepare_runtime(staging(), args));
    }
};

TEST_F(RuntimeFolder, AJarServerListsItsOneJar) {
    put("server.jar", "PK server");
    std::vector<std::string> args{"-jar", "server.jar"};
    auto runtime = prepare_runtime(staging(), args);
    ASSERT_TRUE(runtime) << runtime.error();
    EXPECT_TRUE(std::regex_match(runtime->folder_name, std::regex("runtime-[0-9a-f]{64}")));
    ASSERT_EQ(runtime->files.size(), 1u);
    EXPECT_EQ(runtime->files[0].first, runtime->folder_name + "/server.jar");
    // Hashed at its place in staging, since the folder in the listed path does not exist yet.
    EXPECT_EQ(runtime->files[0].second, sha256sum_of(staging() / "server.jar"));
    EXPECT_EQ(args, (std::vector<std::string>{"-jar", runtime->folder_name + "/server.jar"}));

    std::vector<std::string> again{"-jar", "server.jar"};
    // The tree is the same as before, so the name cannot be derived from its contents alone.
    EXPECT_NE(prepare_runtime(staging(), again)->folder_name, runtime->folder_name) << "a new name every time";
}

TEST_F(RuntimeFolder, AForgeTreeIsListedInWalkOrderWithItsRewrittenArgumentFile) {
    put("installer.jar");
    put(forge_args_path, forge_args);
    put("libraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt", "-p libraries\\a.jar;libraries\\b.jar\n");
    put("libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar");
    put("libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar");
    // This script, the .log file, README.TXT and Upper.Jar have to stay off the list: only names
    // ending in lower-case .jar or .txt count. That leaves six, with both argument files, the
    // installer and user_jvm_args.txt among them.
    put("run.sh", "#!/bin/sh\n");
    put("installer.jar.log");
    put("README.TXT");
    put("libraries/Upper.Jar");
    put("user_jvm_args.txt", "# -Xmx4G\n");

    std::vector<std::string> args{std::string("@") + forge_args_path};
    auto runtime = prepare_runtime(staging(), args);
    ASSERT_TRUE(runtime) << runtime.error();
    const auto& name = runtime->folder_name;
    EXPECT_EQ(args, (std::vector<std::string>{"@" + name + "/" + forge_args_path}));

    // The file was changed inside staging, so that is where the new text is read.
    const auto rewritten = test::TempDir::read(staging() / forge_args_path);
    EXPECT_EQ(rewritten, point_libraries_into(forge_args, name));
    EXPECT_NE(rewritten.find("-DlibraryDirectory=" + name + "/libraries\n"), std::string::npos);
    EXPECT_EQ(test::TempDir::read(staging() / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt"),
              "-p libraries\\a.jar;libraries\\b.jar\n")
        << "only the file the arguments name is rewritten";

    // find reads directories in the same order as the walk, so its listing is the oracle.
    std::vector<std::string> expected;
    // -name respects case just as the list does, and cut removes the "./" that find puts before
    // each path.
    std::istringstream found(run_tool("cd '" + staging().string() +
                                      "' && find . -type f \\( -name '*.jar' -o -name '*.txt' \\) | cut -c3-"));
    for (std::string line; std::getline(found, line);) expected.push_back(name + "/" + line);
    std::vector<std::string> listed;
    for (const auto& [path, digest] : runtime->files) {
        listed.push_back(path);
        // Compared with the file as it is now, so the argument file must have been hashed after
        // its rewriting; a hash of the old text would fail here. The extra 1 skips the slash after
        // the folder name.
        EXPECT_EQ(digest, sha256sum_of(staging() / path.substr(name.size() + 1))) << path;
    }
    // Keeps the next comparison from passing on two empty lists.
    EXPECT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed, expected);
}

TEST_F(RuntimeFolder, RefusesTreesTheStartWouldNotTrust) {
    const std::string deep_48 = [] {
        std::string path;
        // Adds 47 folders, so the path has 48 components together with f.jar.
        for (int i = 1; i < 48; ++i) path += "d/";
        return path + "f.jar";
    }();
    // Under 48 pieces, over 1024 bytes once recorded.
    std::string long_names;
    // Ten names of 100 letters, each with a slash, make 1010 bytes, and last.jar brings them to
    // 1018. The recorded path also has "runtime-", 64 hex digits and a slash, 73 bytes more, which
    // gives 1091.
    for (char c = 'a'; c < 'k'; ++c) long_names.append(100, c).append("/");
    long_names.append("last.jar");
    // The whole tree has to obey these rules: a .log file too deep down or a dot file is refused
    // although neither would be listed, and a link is refused even if it stays inside the folder
    // or leads nowhere.
    const struct {
        const char* name;
        std::function<void(const RuntimeFolder&)> lay_out;
        std::string error;
    } cases[] = {
        {"48 components", [&](const RuntimeFolder& f) { f.put(deep_48); }, "(success)"},
        {"49 components", [&](const RuntimeFolder& f) { f.put("d/" + deep_48); }, std::string(runtime_too_deep_text)},
        {"49 components, unlisted", [&](const RuntimeFolder& f) { f.put("d/" + deep_48 + ".log"); },
         std::string(runtime_too_deep_text)},
        {"recorded path over 1024 bytes", [&](const RuntimeFolder& f) { f.put(long_names); },
         std::string(runtime_too_deep_text)},
        {"link to a file inside",
         [](const RuntimeFolder& f) {
             f.put("real.jar");
             fs::create_symlink("real.jar", f.staging() / "link.jar");
         },
         std::string(runtime_link_text)},
        {"link to a folder",
         [](const RuntimeFolder& f) {
             f.put("libraries/a.jar");
             fs::create_directory_symlink("libraries", f.staging() / "more");
         },
         std::string(runtime_link_text)},
        {"dangling link deep down",
         [](const RuntimeFolder& f) {
             f.put("libraries/x/a.jar");
             fs::create_symlink("/nowhere", f.staging() / "libraries/x/b.txt");
         },
         std::string(runtime_link_text)},
        {"dot file", [](const RuntimeFolder& f) { f.put("libraries/.cache"); }, "Invalid server file or folder name."},
        {"dot folder", [](const RuntimeFolder& f) { f.put(".git/x.jar"); }, "Invalid server file or folder name."},
        {"backslash in a name", [](const RuntimeFolder& f) { f.put("libraries\\x.jar"); },
         "Invalid server file or folder name."},
        {"device name", [](const RuntimeFolder& f) { f.put("con.txt"); }, "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(staging());
        // The default arguments start this jar. With it in place, an error can come only from what
        // the case adds.
        put("server.jar");
        c.lay_out(*this);
        EXPECT_EQ(prepare(), c.error);
    }
}

TEST_F(RuntimeFolder, ListsAtMost1024Files) {
    put("server.jar");
    // 1000 here, 22 text files, server.jar and notes.txt make exactly 1024; the 50 .json files do
    // not count. They are spread over several folders, so the count has to run through the whole
    // tree.
    for (int i = 0; i < 1000; ++i) put("libraries/lib-" + std::to_string(i) + ".jar", "");
    for (int i = 0; i < 22; ++i) put("a/b/c-" + std::to_string(i) + ".txt", "");
    for (int i = 0; i < 50; ++i) put("a/other-" + std::to_string(i) + ".json", "");
    put("notes.txt", "");
    EXPECT_EQ(prepare(), "(success)") << "1024 listed, other files not counted";
    // The 1025th file that would be listed.
    put("a/one-more.jar", "");
    EXPECT_EQ(prepare(), runtime_too_many_files_text);
}

TEST_F(RuntimeFolder, TheArgumentFileIsBoundedAndUtf8) {
    const std::string args_path = "libraries/net/neoforged/neoforge/21.1.248/unix_args.txt";
    // The text at the limit holds no reference to libraries, so rewriting adds nothing to it, and
    // the limit is met by the file as it was read.
    const struct {
        const char* name;
        std::string content;
        std::string error;
    } cases[] = {
        {"at the limit", std::string(argument_file_limit, 'a'), "(success)"},
        {"one byte over", std::string(argument_file_limit + 1, 'a'), "File exceeds its size limit."},
        {"not UTF-8", "-p libraries/\xff\xfe.jar\n", std::string(argument_file_not_utf8_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(staging());
        put(args_path, c.content);
        EXPECT_EQ(prepare({"@" + args_path}), c.error);
    }
    fs::remove_all(staging());
    // Here prepare() makes an empty staging folder, and the argument file named is not in it.
    EXPECT_EQ(prepare({"@" + args_path}), "No such file or directory (os error 2)");
}

TEST_F(RuntimeFolder, LaunchArgumentsOfAnotherShapeAreRefused) {
    // The jar exists, so a refusal is due to the shape of the arguments and not to a missing file.
    put("server.jar");
    // Nothing, one argument without @, a third argument after a valid pair, and a pair that does
    // not begin with -jar.
    const std::vector<std::vector<std::string>> shapes{{}, {"server.jar"}, {"-jar", "server.jar", "nogui"}, {"-cp", "x"}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.size());
        EXPECT_EQ(prepare(shape), unsupported_launch_arguments_text);
    }
}

}  // namespace
}  // namespace ruvo::server::software
