// install_mod_files and verify_mod_files as the page calls them: ruvo-call in a home of the
// test's own, the jars served by a loopback fake of the content host.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "modpack_calls.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The answer's line and the events after it, as ruvo-call prints them.
struct CallOutput {
    int code = -1;
    std::string answer;
    std::vector<std::string> events;
};

// Runs the commands against a pack folder under cloud-mods and serves the jars itself. serve() and
// install() build the arguments, call() splits the printed output, and put() prepares files behind
// the commands' back.
class ModFileCalls : public test_support::ModpackCallTest {
protected:
    fs::path root() const { return game_dir() / "cloud-mods"; }
    // Only the path: the folder does not exist until put(), an install or the test itself creates
    // it.
    fs::path pack() const { return root() / "pack-1-21"; }
    std::string pack_text() const { return pack().string(); }

    // Serves `content` at "/{name}".
    Json serve(const std::string& name, const std::string& content, bool with_sha1 = true) {
        server.route("GET", "/" + name, {.body = content});
        Json spec{{"filename", name}, {"url", server.url("/" + name)}};
        // Without a digest the commands can judge a file only by whether it is empty, which
        // several tests depend on.
        if (with_sha1) spec["sha1"] = core::digest_hex(content, "sha1").value();
        return spec;
    }

    // Takes the first printed line as the answer and the later ones as events. For "[]\nevent x\n"
    // the answer is "[]" and "event x" the only event.
    CallOutput call(const std::string& command, const Json& args) {
        auto outcome = run({command, args.dump()});
        CallOutput output{.code = outcome.code};
        std::size_t start = 0;
        for (std::size_t end; (end = outcome.out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = outcome.out.substr(start, end - start);
            // start is 0 for the first line only, even if that line is empty, since each step
            // moves it past a newline.
            if (start == 0) {
                output.answer = std::move(line);
            } else {
                output.events.push_back(std::move(line));
            }
        }
        // Codes 0 and 1 are an answer and a refusal, which the tests check themselves. Anything
        // higher is recorded as a failure here, without stopping the test.
        if (outcome.code > 1) ADD_FAILURE() << outcome.out << outcome.err;
        return output;
    }

    // Adds folder and files to the given extras, which are taken by value so the caller's object
    // stays unchanged. verify_mod_files takes the same keys, so the arguments serve for both
    // commands.
    Json install(const Json& files, Json extra = Json::object()) {
        extra["folder"] = pack_text();
        extra["files"] = files;
        return extra;
    }

    void put(const std::string& name, const std::string& content) const {
        fs::create_directories(pack());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a command runs.
        std::ofstream(pack() / name, std::ios::binary) << content;
    }

    // Taken before and after a call, an equal count proves that nothing was fetched.
    std::size_t requests() const { return server.requests().size(); }

    test::FakeHttpServer server;
};

TEST_F(ModFileCalls, DownloadsTheListThenFindsItCached) {
    const Json files = Json::array({serve("a.jar", "alpha"), serve("b.jar", "beta", false)});
    // Generation 0 is accepted, and so is leaving it out, as the second call does.
    const CallOutput first = call("install_mod_files", install(files, {{"preparationGeneration", 0}}));
    ASSERT_EQ(first.code, 0) << first.answer;
    EXPECT_EQ(first.answer, R"({"installed":["a.jar","b.jar"],"cached":[],"removed":[],"failed":[]})");
    // Progress is the file's index over the number of specs, so two files start at 0/2 and 1/2.
    // The closing "Done" always stands at 1.0, and it is the only event when everything is cached.
    EXPECT_EQ(first.events, (std::vector<std::string>{
                                R"(event mods:progress {"message":"Downloading a.jar","progress":0.0})",
                                R"(event mods:log "[OK] a.jar")",
                                R"(event mods:progress {"message":"Downloading b.jar","progress":0.5})",
                                R"(event mods:log "[OK] b.jar")",
                                R"(event mods:progress {"message":"Done","progress":1.0})",
                            }));
    EXPECT_EQ(test::TempDir::read(pack() / "a.jar"), "alpha");
    EXPECT_EQ(test::TempDir::read(pack() / "b.jar"), "beta");

    const std::size_t before = requests();
    const CallOutput again = call("install_mod_files", install(files));
    ASSERT_EQ(again.code, 0) << again.answer;
    EXPECT_EQ(again.answer, R"({"installed":[],"cached":["a.jar","b.jar"],"removed":[],"failed":[]})");
    EXPECT_EQ(again.events, std::vector<std::string>{R"(event mods:progress {"message":"Done","progress":1.0})"});
    EXPECT_EQ(requests(), before);
}

// A digest in capitals still matches; without a digest only an empty file is fetched again.
// Cached specs count in the progress fraction.
TEST_F(ModFileCalls, CachedFilesCountInTheProgress) {
    Json a = serve("a.jar", "alpha");
    a["sha1"] = core::digest_hex("alpha", "sha1").value();
    // Changes the string inside the JSON value in place. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    for (char& c : a["sha1"].get_ref<std::string&>()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    put("a.jar", "alpha");
    put("b.jar", "x");
    put("c.jar", "");
    // b.jar holds "x" instead of "beta", but without a digest any non-empty file passes as cached.
    // c.jar is empty and is fetched. As third and fourth of four specs, c.jar and d.jar start at
    // 2/4 and 3/4.
    const Json files = Json::array({a, serve("b.jar", "beta", false), serve("c.jar", "gamma", false), serve("d.jar", "delta", false)});
    const CallOutput run = call("install_mod_files", install(files));
    ASSERT_EQ(run.code, 0) << run.answer;
    EXPECT_EQ(run.answer, R"({"installed":["c.jar","d.jar"],"cached":["a.jar","b.jar"],"removed":[],"failed":[]})");
    EXPECT_EQ(run.events.at(0), R"(event mods:progress {"message":"Downloading c.jar","progress":0.5})");
    // Index 1 is the log line of c.jar, so the next progress event is at 2.
    EXPECT_EQ(run.events.at(2), R"(event mods:progress {"message":"Downloading d.jar","progress":0.75})");
    EXPECT_EQ(test::TempDir::read(pack() / "b.jar"), "x");
    EXPECT_EQ(test::TempDir::read(pack() / "c.jar"), "gamma");
}

TEST_F(ModFileCalls, CleaningSparesWhatTheListsAndTheRulesKeep) {
    // A null preserveRuvoui counts as off, and a null keep list protects nothing. When the specs
    // list an interface mod of their own, the old one is removed even with preserving on; the
    // match ignores case, as ruvoui-1.3.jar replaces RuvoUI-1.2.jar.
    const struct {
        std::string_view label;
        Json extra;
        std::vector<std::string> files;  // names of specs (served)
        std::vector<std::string> removed;
    } cases[] = {
        {"preserved interface mod", {{"preserveRuvoui", true}, {"keep", {"keep.jar"}}}, {}, {"stale.jar"}},
        {"not preserved", {{"preserveRuvoui", nullptr}, {"keep", {"keep.jar"}}}, {}, {"RuvoUI-1.2.jar", "stale.jar"}},
        {"a listed interface mod replaces it", {{"preserveRuvoui", true}, {"keep", {"keep.jar"}}}, {"ruvoui-1.3.jar"},
         {"RuvoUI-1.2.jar", "stale.jar"}},
        {"no keep list", {{"keep", nullptr}}, {}, {"RuvoUI-1.2.jar", "keep.jar", "stale.jar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs the folder rebuilt, since the one before has removed files and may have
        // installed others.
        fs::remove_all(pack());
        for (const char* name : {"stale.jar", "Mod.JAR", "notes.txt", "RuvoUI-1.2.jar", "keep.jar"}) put(name, "old");
        // A directory with a jar's name, which the cleaning must leave alone, like Mod.JAR with
        // its capital extension and the text file.
        fs::create_directories(pack() / "folder.jar");
        Json files = Json::array();
        for (const auto& name : c.files) files.push_back(serve(name, "new " + name));
        const CallOutput run = call("install_mod_files", install(files, c.extra));
        ASSERT_EQ(run.code, 0) << run.answer;
        Json answer = Json::parse(run.answer);
        std::vector<std::string> removed = answer["removed"];
        // The order in which a directory is listed is not fixed, so the names are sorted first.
        // The expected lists are in byte order, with capitals ahead of small letters.
        std::ranges::sort(removed);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(answer["installed"], Json(c.files));
        for (const char* kept : {"Mod.JAR", "notes.txt", "folder.jar"}) EXPECT_TRUE(fs::exists(pack() / kept)) << kept;
        for (const auto& gone : c.removed) EXPECT_FALSE(fs::exists(pack() / gone)) << gone;
        EXPECT_EQ(run.events.back(), R"(event mods:progress {"message":"Done","progress":1.0})");
    }
}

TEST_F(ModFileCalls, AFailedDownloadIsListedAndTheRestGoesOn) {
    // No route exists for this path, so the server answers 404.
    Json missing{{"filename", "b.jar"}, {"url", server.url("/gone/b.jar")}};
    const Json files = Json::array({serve("a.jar", "alpha"), missing, serve("c.jar", "gamma")});
    const CallOutput run = call("install_mod_files", install(files));
    ASSERT_EQ(run.code, 0) << run.answer;
    EXPECT_EQ(run.answer, R"({"installed":["a.jar","c.jar"],"cached":[],"removed":[],"failed":["b.jar"]})");
    // Three files give a progress and a log event each, plus "Done". The log line of the second
    // file is therefore at index 3.
    ASSERT_EQ(run.events.size(), 7U);
    EXPECT_TRUE(run.events[3].starts_with(R"(event mods:log "[ERROR] b.jar: )")) << run.events[3];
    EXPECT_NE(run.events[3].find("404"), std::string::npos) << run.events[3];
    EXPECT_FALSE(fs::exists(pack() / "b.jar"));
}

// The cleaning has run when the unsafe name stops the call; what came before it stays.
TEST_F(ModFileCalls, AnUnsafeNameEndsTheCallAfterTheCleaning) {
    // Present beforehand so that its absence at the end shows the cleaning ran, although the call
    // fails.
    put("stale.jar", "old");
    Json evil = serve("evil.jar", "evil", false);
    evil["filename"] = "..\\evil.jar";
    const CallOutput run = call("install_mod_files", install(Json::array({serve("a.jar", "alpha"), evil})));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.answer, "Unsafe file name: ..\\evil.jar");
    // a.jar stands before the unsafe spec in the list and was already installed when the call
    // stopped; it is not rolled back.
    EXPECT_EQ(test::names_in(pack()), std::vector<std::string>{"a.jar"});
    EXPECT_EQ(test::names_in(root()), std::vector<std::string>{"pack-1-21"});

    // Verifying does not stop at an unsafe name but lists it among the files that are not in
    // order. The doubled backslash is JSON escaping.
    const CallOutput verify = call("verify_mod_files", install(Json::array({serve("a.jar", "alpha"), evil})));
    ASSERT_EQ(verify.code, 0) << verify.answer;
    EXPECT_EQ(verify.answer, R"(["..\\evil.jar"])");
}

TEST_F(ModFileCalls, AStaleGenerationTouchesNothing) {
    put("stale.jar", "old");
    // Generation 7 does not match the current one, so the call ends before the cleaning: the stale
    // jar stays, and there are no events and no requests.
    const CallOutput run = call("install_mod_files", install(Json::array({serve("a.jar", "alpha")}), {{"preparationGeneration", 7}}));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.answer, "LAUNCH_CANCELLED");
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(test::names_in(pack()), std::vector<std::string>{"stale.jar"});
    EXPECT_EQ(requests(), 0U);
}

TEST_F(ModFileCalls, TheFolderMustBeADirectChildOfTheRoot) {
    fs::create_directories(pack());
    const std::string root_text = root().string();
    // The files list is empty, so "[]" means only that the folder was accepted. Spaces, a trailing
    // backslash, a doubled slash and a closing "/." are other spellings of the same folder.
    const struct {
        std::string folder;
        std::string answer;
    } cases[] = {
        {"  " + pack_text() + "\\  ", "[]"},
        {root_text + "//pack-1-21/.", "[]"},
        {root_text, "Invalid mods folder."},
        {"pack-1-21", "Invalid mods folder."},
        {pack_text() + "/deeper", "Invalid mods folder."},
        {(temp / "elsewhere/pack-1-21").string(), "Invalid mods folder."},
    };
    for (const auto& c : cases) {
        const CallOutput run = call("verify_mod_files", {{"folder", c.folder}, {"files", Json::array()}});
        EXPECT_EQ(run.answer, c.answer) << c.folder;
    }
    // Neither a refused nor an accepted folder text made verifying create anything.
    EXPECT_EQ(test::names_in(root()), std::vector<std::string>{"pack-1-21"});
}

TEST_F(ModFileCalls, VerifyingNamesTruncatedAndMissingFiles) {
    const Json files = Json::array({serve("a.jar", "alpha"), serve("b.jar", "beta"), serve("c.jar", "gamma", false)});
    ASSERT_EQ(call("install_mod_files", install(files)).code, 0);
    const CallOutput whole = call("verify_mod_files", install(files));
    EXPECT_EQ(whole.answer, "[]");

    // b.jar is cut to "be" and fails its digest. c.jar has no digest and is noticed only because
    // it is now empty.
    fs::resize_file(pack() / "b.jar", 2);
    fs::resize_file(pack() / "c.jar", 0);
    put("kept.jar", "k");
    const std::size_t before = requests();
    // Kept names are checked for presence: kept.jar passes and lost.jar is reported once although
    // listed twice. The unsafe a/b.jar is passed over here, whereas an unsafe name among the specs
    // is reported.
    const CallOutput run = call("verify_mod_files", install(files, {{"keep", {"kept.jar", "lost.jar", "a/b.jar", "lost.jar"}}}));
    ASSERT_EQ(run.code, 0) << run.answer;
    EXPECT_EQ(run.answer, R"(["b.jar","c.jar","lost.jar"])");
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(requests(), before);
    // Verifying only reports: the damaged file is neither repaired nor removed.
    EXPECT_EQ(fs::file_size(pack() / "b.jar"), 2U);
}

}  // namespace
}  // namespace ruvo::mods
