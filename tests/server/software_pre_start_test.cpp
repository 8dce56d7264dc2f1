// The checks before a start: each failure names what to put back, in a fixed order, and a
// runtime installed by prepare_runtime passes until one of its bytes changes.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/runtime_folder.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Tests the check before a start by taking a server folder that passes and spoiling one part after
// another. SetUp writes a jar, an accepted EULA and these properties, along with a configuration
// that matches them; install_runtime adds a prepared runtime folder and its manifest. check() then
// runs verify_server_before_start on the current configuration and disk contents and gives back
// one message or "(success)". Since one message comes back, tests that spoil several things at
// once show which check goes first.
constexpr const char* intact_properties =
    "server-ip=127.0.0.1\nonline-mode=true\nenable-rcon=false\nenable-query=false\n"
    "management-server-enabled=false\nenable-jmx-monitoring=false\nserver-port=25566\nlevel-name=world\n";

class PreStartCheck : public test::TempDirTest {
protected:
    void SetUp() override {
        const std::string jar = "PK fake server jar";
        temp.write("server.jar", jar);
        config.name = "Friends";
        config.version = "1.21.4";
        config.memory_mb = 2048;
        config.java_major = 21;
        // Has to equal server-port in intact_properties, or every test would end in the port
        // message.
        config.port = 25566;
        // Taken from the same bytes that were written, in lower case, which is the only spelling
        // the check accepts.
        config.jar_sha1 = *core::digest_hex(jar, "sha1");
        // The first line has no equals sign and is passed over; the answer comes from the second.
        temp.write("eula.txt", "#By changing the setting below to TRUE\neula=true\n");
        temp.write("server.properties", intact_properties);
    }
    // Nothing is carried over between calls, so a test can change a file or the configuration, ask
    // again, restore it and go on.
    std::string check() { return error_of(verify_server_before_start(config, temp.path())); }

    // A Forge-like runtime staged, prepared and moved into place as the installation does.
    void install_runtime() {
        const auto staging = temp / ".ruvo-stage-runtime";
        const std::string args_file = "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt";
        temp.write(".ruvo-stage-runtime/" + args_file, "-p libraries/a/a.jar\n-DlibraryDirectory=libraries\n");
        temp.write(".ruvo-stage-runtime/libraries/a/a.jar", "PK library a");
        temp.write(".ruvo-stage-runtime/installer.jar", "PK installer");
        std::vector<std::string> args{"@" + args_file};
        // The call chooses the folder name and rewrites args in place to point into it, so args
        // may go into the configuration only afterwards.
        auto runtime = prepare_runtime(staging, args);
        ASSERT_TRUE(runtime) << runtime.error();
        // The listed paths begin with the chosen folder name and lead to files only once the
        // staging folder bears it.
        fs::rename(staging, temp / runtime->folder_name);
        runtime_name = runtime->folder_name;
        config.runtime = RuntimeConfig{args, runtime->files};
    }

    ServerConfig config;
    std::string runtime_name;
};

TEST_F(PreStartCheck, AnIntactServerPasses) {
    EXPECT_EQ(check(), "(success)");
    // The first call ran with no runtime in the configuration; the same server has to pass again
    // with one.
    install_runtime();
    EXPECT_EQ(check(), "(success)");
}

TEST_F(PreStartCheck, TheFirstEulaLineDecides) {
    // Blanks around key and value and a carriage return are ignored, but the case of both counts.
    // In "eula=false" followed by "eula=true" the first decides. A byte that is not UTF-8 makes
    // the file count as missing rather than as not accepted.
    const struct {
        const char* text;
        std::string_view error;
    } cases[] = {
        {"  eula = true  \n", ""},
        {"eula=true\r\n", ""},
        {"no separator here\neula=true", ""},
        {"EULA=true\n", eula_not_accepted_text},
        {"eula=TRUE\n", eula_not_accepted_text},
        {"eula=yes\n", eula_not_accepted_text},
        {"eula:true\n", eula_not_accepted_text},
        {"#eula=true\n", eula_not_accepted_text},
        {"eula=false\neula=true\n", eula_not_accepted_text},
        {"", eula_not_accepted_text},
        {"eula=true\xff\n", eula_missing_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        temp.write("eula.txt", c.text);
        // An empty error in the table stands for success.
        EXPECT_EQ(check(), c.error.empty() ? "(success)" : std::string(c.error));
    }
    fs::remove(temp / "eula.txt");
    EXPECT_EQ(check(), eula_missing_text);
}

TEST_F(PreStartCheck, PropertiesLocalHostingReliesOnAreKept) {
    // Values are compared as text: 025566 and +25566 name the right port and are still refused,
    // just as TRUE is not true. With both enable-query and server-ip wrong, server-ip is named
    // although its line comes later, so the order is the check's and not the file's.
    const struct {
        const char* line;  // appended: the later value wins
        std::string error;
    } cases[] = {
        {"server-ip=0.0.0.0", "Keep server-ip=127.0.0.1 for local hosting."},
        {"online-mode=false", "Keep online-mode=true for local hosting."},
        {"enable-rcon=true", "Keep enable-rcon=false for local hosting."},
        {"enable-query=true", "Keep enable-query=false for local hosting."},
        {"management-server-enabled=true", "Keep management-server-enabled=false for local hosting."},
        {"enable-jmx-monitoring=true", "Keep enable-jmx-monitoring=false for local hosting."},
        {"online-mode=TRUE", "Keep online-mode=true for local hosting."},
        {"enable-query=true\nserver-ip=::", "Keep server-ip=127.0.0.1 for local hosting."},  // first in order
        {"server-port=25565", std::string(port_mismatch_text)},
        {"server-port=025566", std::string(port_mismatch_text)},
        {"server-port=+25566", std::string(port_mismatch_text)},
        {"motd=anything", "(success)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from the intact text again, so earlier changes do not add up.
        temp.write("server.properties", std::string(intact_properties) + c.line + "\n");
        EXPECT_EQ(check(), c.error);
    }
    // A key that is absent is treated like a wrong value, and server-ip is the first one asked
    // for.
    temp.write("server.properties", "online-mode=true\n");
    EXPECT_EQ(check(), "Keep server-ip=127.0.0.1 for local hosting.");
    fs::remove(temp / "server.properties");
    // The message is the properties reader's own, passed on unchanged. The next line makes sure
    // that the two did not agree on success.
    EXPECT_EQ(check(), error_of(read_server_properties(temp.path())));
    EXPECT_NE(check(), "(success)");
}

TEST_F(PreStartCheck, TheActiveWorldIsReachedWithoutLinks) {
    // The second level-name overrides "world" from the intact text, and a name with a leading dot
    // is refused.
    temp.write("server.properties", std::string(intact_properties) + "level-name=.hidden\n");
    EXPECT_EQ(check(), "Invalid server file or folder name.");
    fs::create_directory(temp / "elsewhere");
    // The link leads to a real folder inside the same server folder, so it is refused for being a
    // link and not for where it goes.
    fs::create_directory_symlink(temp / "elsewhere", temp / "linked");
    temp.write("server.properties", std::string(intact_properties) + "level-name=linked\n");
    EXPECT_EQ(check(), "Linked server files or folders are not supported.");
}

TEST_F(PreStartCheck, TheRuntimeManifestAndArguments) {
    install_runtime();
    const auto intact = *config.runtime;
    // Drops the leading @, which leaves the path as the manifest lists it.
    const std::string target = intact.args[0].substr(1);
    // One entry over the limit of 1024, made of copies of a valid one. Its row also has no
    // arguments, which shows that the manifest is judged before them.
    const auto many = std::vector<std::pair<std::string, std::string>>(1025, intact.files[0]);
    // Two shapes are accepted: one argument starting with @, or -jar and a path. The path must
    // also be written exactly as in the manifest; "@./" before a listed path still means the same
    // file but fails as an invalid name.
    const struct {
        const char* name;
        RuntimeConfig runtime;
        std::string error;
    } cases[] = {
        {"no files", {intact.args, {}}, std::string(invalid_runtime_manifest_text)},
        {"1025 files, bad arguments too", {{}, many}, std::string(invalid_runtime_manifest_text)},
        {"no arguments", {{}, intact.files}, std::string(unsupported_launch_arguments_text)},
        {"-jar alone", {{"-jar"}, intact.files}, std::string(unsupported_launch_arguments_text)},
        {"-jar, a path, nogui", {{"-jar", target, "nogui"}, intact.files}, std::string(unsupported_launch_arguments_text)},
        {"one path without @", {{target}, intact.files}, std::string(unsupported_launch_arguments_text)},
        {"two, first not -jar", {{"-cp", target}, intact.files}, std::string(unsupported_launch_arguments_text)},
        {"a lone @", {{"@"}, intact.files}, "Invalid server-relative path."},
        {"-jar form of a listed file", {{"-jar", target}, intact.files}, "(success)"},
        {"target outside the list", {{"-jar", runtime_name + "/other.jar"}, intact.files},
         std::string(launch_file_not_covered_text)},
        {"target spelt otherwise", {{"@./" + target}, intact.files}, "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.runtime = c.runtime;
        EXPECT_EQ(check(), c.error);
    }
}

TEST_F(PreStartCheck, EveryListedFileIsHashed) {
    install_runtime();
    const auto intact = *config.runtime;
    // The list follows the order in which the directories were read, so the library's position has
    // to be searched for.
    const auto library = std::find_if(intact.files.begin(), intact.files.end(),
                                      [](const auto& file) { return file.first.ends_with("/a.jar"); });
    ASSERT_NE(library, intact.files.end());
    // Kept as a number because config.runtime is replaced by fresh copies below, where an iterator
    // into intact would be of no use.
    const auto index = static_cast<std::size_t>(library - intact.files.begin());
    const auto changed = runtime_file_changed_text(library->first);
    EXPECT_EQ(changed, "Runtime file changed: " + runtime_name + "/libraries/a/a.jar. Reinstall the selected server software.");

    // One character less and one more than the 64 hex digits of a SHA-256. Such an entry fails on
    // its length alone.
    for (const std::size_t length : {63u, 65u}) {
        SCOPED_TRACE(length);
        config.runtime = intact;
        config.runtime->files[index].second = std::string(length, 'a');
        fs::rename(temp / library->first, temp / "moved.jar");  // not read: no missing-file text
        EXPECT_EQ(check(), changed);
        fs::rename(temp / "moved.jar", temp / library->first);
    }
    config.runtime = intact;
    // Swaps the first digit for another valid one, so length and alphabet stay right and only
    // comparing with the real hash can tell.
    config.runtime->files[index].second[0] = config.runtime->files[index].second[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(check(), changed) << "a recorded hash differs";

    config.runtime = intact;
    // The new content is as long as the old, so the size does not give the change away.
    temp.write(library->first, "PK library b");
    EXPECT_EQ(check(), changed) << "one byte of the file changed";
    // A listed file that is gone gives the system's error and not the changed text. Writing the
    // old bytes back makes the server pass again.
    fs::remove(temp / library->first);
    EXPECT_EQ(check(), "No such file or directory (os error 2)");
    temp.write(library->first, "PK library a");
    EXPECT_EQ(check(), "(success)");

    // The target is relative to the link's own folder, so it leads to the installer.jar of the
    // runtime.
    fs::create_symlink("installer.jar", temp / runtime_name / "swap.jar");
    // The hash is borrowed from the first entry and need not fit: the link is refused before the
    // hash could matter.
    config.runtime->files.emplace_back(runtime_name + "/swap.jar", intact.files[0].second);
    EXPECT_EQ(check(), "Linked server files or folders are not supported.");
}

void make_sparse_server_jar(const fs::path& file, std::uint64_t size) {
    // O_TRUNC drops what an earlier step wrote, so the result is zeros of the given size and its
    // hash cannot match the recorded one.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file without writing data, so 256 MiB take next to no disk space.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

TEST_F(PreStartCheck, ServerJarIsTheVerifiedOneWithOrWithoutARuntime) {
    // The runtime's arguments do not name server.jar, yet each failure below still has to appear.
    install_runtime();
    EXPECT_EQ(check(), "(success)");
    const std::string sha1 = config.jar_sha1;
    for (char& c : config.jar_sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(check(), server_jar_modified_text) << "only the lower-case spelling is recorded";
    // Put back so that the failures below come from the file alone.
    config.jar_sha1 = sha1;

    temp.write("server.jar", "PK fake server jar, patched");
    EXPECT_EQ(check(), server_jar_modified_text);
    temp.write("server.jar", "");
    // An empty file is refused by size before its hash is looked at, as is one byte more than the
    // limit.
    EXPECT_EQ(check(), server_jar_size_text);
    make_sparse_server_jar(temp / "server.jar", server_jar_limit + 1);
    EXPECT_EQ(check(), server_jar_size_text);
    make_sparse_server_jar(temp / "server.jar", server_jar_limit);
    EXPECT_EQ(check(), server_jar_modified_text) << "exactly 256 MiB passes the size test";
    fs::remove(temp / "server.jar");
    EXPECT_EQ(check(), server_jar_missing_text);
    // A folder of that name counts as a missing jar.
    fs::create_directory(temp / "server.jar");
    EXPECT_EQ(check(), server_jar_missing_text);
}

TEST_F(PreStartCheck, TheWorldVersionIsCheckedLast) {
    ASSERT_TRUE(write_server_config(temp.path(), config));
    // intact_properties names "world" as the active world. It is recorded here as 1.19 while the
    // configuration says 1.21.4.
    temp.write("ruvo-world-versions.json", R"({"world": "1.19"})");
    fs::create_directory(temp / "world");
    const std::string world_text =
        "This world belongs to another Minecraft version. Choose it in the version selector to prepare a compatible "
        "world copy.";
    EXPECT_EQ(check(), world_text);
    // The world fault stays in place while the jar and then the EULA are spoilt. The message
    // changes each time, which fixes the order: EULA, jar, world.
    temp.write("server.jar", "PK patched");
    EXPECT_EQ(check(), server_jar_modified_text);
    temp.write("eula.txt", "eula=false\n");
    EXPECT_EQ(check(), eula_not_accepted_text);
}

}  // namespace
}  // namespace ruvo::server::software
