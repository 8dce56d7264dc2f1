// The values processors see: data values, argument templates, which processors run, whether
// their outputs are in place, and the file writes they rely on.

#include "loaders/install_processors.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "loaders/install_processor_run.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::loaders {
namespace {

// Checks the steps that turn a profile's data and processor templates into final values, plus the
// helpers around a run. Data values go through resolve_data_value, which may extract a file from
// the installer archive; the results become variables, and resolve_processor_argument fills them
// into arguments and outputs. Archives are built in memory by stored and archive_of. The last test
// chains these steps in that order over published profiles, since arguments can be resolved only
// once the variables are filled.
test::RawEntry stored(std::string name, std::string data) {
    // Checksum and size are taken before data is moved into the entry.
    const auto crc = test::crc32_of(data);
    const auto size = data.size();
    return {.name = std::move(name), .data = std::move(data), .crc32 = crc, .size = size};
}

core::zip::Archive archive_of(const std::vector<test::RawEntry>& entries) {
    auto archive = core::zip::Archive::from_bytes(test::raw_zip(entries));
    // The ASSERT macros need a function returning void, and this one also initializes a fixture
    // member, so a bad archive is reported by throwing.
    if (!archive) throw std::runtime_error(archive.error());
    return std::move(*archive);
}

// An unset sides and an empty list are different inputs, which is why the parameter is an optional
// vector. The jar merely identifies the processor in the result.
Processor processor_with_sides(std::optional<std::vector<std::string>> sides, std::string jar) {
    return Processor{.jar = std::move(jar), .classpath = {}, .args = {}, .outputs = {}, .sides = std::move(sides)};
}

TEST(ClientProcessors, KeepThoseWithoutSidesOrNamingClientExactly) {
    const std::vector<Processor> all{
        processor_with_sides(std::nullopt, "a:none:1"),         processor_with_sides(std::vector<std::string>{}, "a:empty:1"),
        processor_with_sides({{"server"}}, "a:server:1"),       processor_with_sides({{"Client"}}, "a:capital:1"),
        processor_with_sides({{"server", "client"}}, "a:both:1"), processor_with_sides({{"client"}}, "a:client:1")};
    std::vector<std::string> kept;
    for (const auto& processor : client_processors(all)) kept.push_back(processor.jar);
    // Unset sides means every side, but an empty list names no side and is dropped. "Client" does
    // not match because case counts. The vector comparison also requires the input order to be
    // kept.
    EXPECT_EQ(kept, (std::vector<std::string>{"a:none:1", "a:both:1", "a:client:1"}));
}

// When fails is set, expected holds the complete error text instead of the value, and the
// placeholders are not expanded.
struct DataCase {
    const char* value;
    std::string expected;  // "@" stands for the libraries folder, "%" for the work folder
    bool fails = false;
};

class DataValues : public testing::TestWithParam<DataCase> {
protected:
    test::TempDir temp;
    std::filesystem::path libraries = temp / "libraries";
    std::filesystem::path work = temp / "work";
    // The entry ../x really exists in the archive, so its refusal can be told apart from a plain
    // missing entry.
    core::zip::Archive installer = archive_of({stored("data/patch.bin", "patch bytes"), stored("../x", "outside")});

    // Replaces a placeholder at the start of the text alone, since the temporary folders differ
    // for each test: "@/a/b/1/b-1.jar" becomes the libraries folder followed by /a/b/1/b-1.jar.
    std::string expand(std::string text) const {
        if (text.starts_with('@')) return (libraries.string() + text.substr(1));
        if (text.starts_with('%')) return (work.string() + text.substr(1));
        return text;
    }
};

TEST_P(DataValues, ResolveByTheirForm) {
    const auto resolved = resolve_data_value(GetParam().value, libraries, installer, work);
    if (GetParam().fails) {
        ASSERT_FALSE(resolved) << *resolved;
        EXPECT_EQ(resolved.error(), GetParam().expected);
    } else {
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, expand(GetParam().expected));
    }
}

// A form applies only when both of its ends are there: '' gives an empty text, while a single
// quote or an unclosed bracket stays as it is. A closed bracket with a bad coordinate is an error.
// For a leading slash, /../y is reported as missing and /../x as not allowed, so a path outside
// the work folder is refused even when the installer has the entry.
INSTANTIATE_TEST_SUITE_P(
    Forms, DataValues,
    testing::Values(DataCase{"", ""}, DataCase{"'abc'", "abc"}, DataCase{"''", ""}, DataCase{"'", "'"},
                    DataCase{"'abc", "'abc"}, DataCase{"abc'", "abc'"}, DataCase{"plain text", "plain text"},
                    DataCase{"[a:b:1]", "@/a/b/1/b-1.jar"}, DataCase{"[a:b:1:mappings@txt]", "@/a/b/1/b-1-mappings.txt"},
                    DataCase{"[a:b:1", "[a:b:1"}, DataCase{"[a:b]", "Invalid artifact [a:b]", true},
                    DataCase{"/data/patch.bin", "%/data/patch.bin"},
                    DataCase{"/../x", "Installer data path is not allowed: /../x", true},
                    DataCase{"/../y", "Installer is missing /../y", true},
                    DataCase{"/data/none.bin", "Installer is missing /data/none.bin", true}));

class ProcessorFiles : public test::TempDirTest {};

TEST_F(ProcessorFiles, InstallerFileIsExtractedIntoTheWorkFolderOverAnOldCopy) {
    const auto installer = archive_of({stored("data/patch.bin", "patch bytes")});
    // The old copy is longer than the new content, so bytes left over from it would show in the
    // comparison below.
    temp.write("work/data/patch.bin", "an older, longer copy of the patch");
    const auto resolved = resolve_data_value("/data/patch.bin", temp / "libraries", installer, temp / "work");
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(test::TempDir::read(*resolved), "patch bytes");
    // The folder listing proves that no temporary file stays next to the extracted one.
    EXPECT_EQ(test::names_in(temp / "work/data"), std::vector<std::string>{"patch.bin"});
}

struct ArgumentCase {
    const char* argument;
    std::string expected;
    bool fails = false;
};

class ProcessorArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ProcessorArguments, FillVariablesOnceFromTheLeft) {
    // The value of C looks like a reference to B. It must come out as {B}, because inserted values
    // are not scanned again.
    const InstallerVariables variables{{"A", "x"}, {"B", "y"}, {"C", "{B}"}, {"SPACE NAME", "s"}};
    // The libraries folder need not exist, as a coordinate is only turned into a path.
    const auto resolved = resolve_processor_argument(GetParam().argument, variables, "/libs");
    if (GetParam().fails) {
        ASSERT_FALSE(resolved) << *resolved;
        EXPECT_EQ(resolved.error(), GetParam().expected);
    } else {
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, GetParam().expected);
    }
}

// A name runs from an opening brace to the next closing one, so "{{A}" asks for a variable called
// "{A" and fails. Braces without a partner stay: "x}{A}{" gives "x}x{". Names are matched exactly,
// including case and spaces. A bracketed argument is taken as a coordinate without filling
// variables, hence the error for [{A}].
INSTANTIATE_TEST_SUITE_P(
    Templates, ProcessorArguments,
    testing::Values(ArgumentCase{"--input={A}/{B}.txt", "--input=x/y.txt"}, ArgumentCase{"{A", "{A"},
                    ArgumentCase{"A}", "A}"}, ArgumentCase{"x}{A}{", "x}x{"}, ArgumentCase{"{C}", "{B}"},
                    ArgumentCase{"{SPACE NAME}", "s"}, ArgumentCase{"{{A}", "Unknown installer variable {{A}", true},
                    ArgumentCase{"{}", "Unknown installer variable {}", true},
                    ArgumentCase{"{a}", "Unknown installer variable {a}", true},
                    ArgumentCase{"{ A }", "Unknown installer variable { A }", true},
                    ArgumentCase{"[a:b:1@txt]", "/libs/a/b/1/b-1.txt"},
                    ArgumentCase{"[{A}]", "Invalid artifact [{A}]", true}, ArgumentCase{"[", "["}));

// The table above rejects {} because no variable there has an empty name; the empty name itself is
// not forbidden.
TEST(ProcessorArguments, EmptyNameResolvesWhenDefined) {
    EXPECT_EQ(resolve_processor_argument("<{}>", {{"", "e"}}, "/libs"), "<e>");
}

class ProcessorOutputs : public test::TempDirTest {
protected:
    std::string sha1_of(std::string_view content) { return *core::digest_hex(content, "sha1"); }
};

TEST_F(ProcessorOutputs, MatchOnlyWhenEveryFileHasItsChecksum) {
    temp.write("out/a.jar", "alpha");
    temp.write("out/b.jar", "beta");
    // One checksum is stored in quotes and the other bare, so the first check covers both
    // spellings. The second gives a quoted literal directly in the outputs.
    const InstallerVariables variables{{"OUT", (temp / "out").string()},
                                       {"A_SHA", "'" + sha1_of("alpha") + "'"},
                                       {"B_SHA", sha1_of("beta")}};
    using Outputs = std::map<std::string, std::string>;
    EXPECT_TRUE(verify_processor_outputs(Outputs{{"{OUT}/a.jar", "{A_SHA}"}, {"{OUT}/b.jar", "{B_SHA}"}}, variables, temp / "libs"));
    EXPECT_TRUE(verify_processor_outputs(Outputs{{"{OUT}/a.jar", "'" + sha1_of("alpha") + "'"}}, variables, temp / "libs"));
    // No declared outputs counts as not in place, although a check of every file in an empty list
    // would normally be true.
    EXPECT_FALSE(verify_processor_outputs(Outputs{}, variables, temp / "libs"));
    EXPECT_FALSE(verify_processor_outputs(Outputs{{"{OUT}/a.jar", "{B_SHA}"}}, variables, temp / "libs"));
    // One missing file fails the whole set, even though a.jar matches.
    EXPECT_FALSE(verify_processor_outputs(Outputs{{"{OUT}/a.jar", "{A_SHA}"}, {"{OUT}/c.jar", "{B_SHA}"}}, variables, temp / "libs"));
    // An unknown variable, in the file name or in the checksum, gives a plain false and not an
    // error.
    EXPECT_FALSE(verify_processor_outputs(Outputs{{"{NOPE}/a.jar", "{A_SHA}"}}, variables, temp / "libs"));
    EXPECT_FALSE(verify_processor_outputs(Outputs{{"{OUT}/a.jar", "{NOPE}"}}, variables, temp / "libs"));
}

TEST_F(ProcessorFiles, FileReplacingGoesThroughItsTemporarySibling) {
    // Neither parent folder exists yet, so the write has to create them.
    const auto target = temp / "deep/er/patch.bin";
    ASSERT_TRUE(write_file_replacing(target, "first, longer content"));
    // The shorter second text shows that the file is replaced as a whole and not overwritten in
    // place.
    ASSERT_TRUE(write_file_replacing(target, "second"));
    EXPECT_EQ(test::TempDir::read(target), "second");
    EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"patch.bin"});

    // A target that cannot be replaced leaves the sibling behind, as a crash would; the next
    // write takes it over.
    const auto blocked = temp / "blocked/patch.bin";
    // A file inside makes the target a folder that is not empty, which a rename cannot replace
    // with a file.
    temp.write("blocked/patch.bin/inside", "x");
    const auto failed = write_file_replacing(blocked, "new");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("(os error"), std::string::npos) << failed.error();
    // The sibling takes the target's stem and swaps the extension: patch.bin gives patch.ruvo-tmp.
    EXPECT_EQ(test::names_in(temp / "blocked"), (std::vector<std::string>{"patch.bin", "patch.ruvo-tmp"}));
    // Only the blocking folder is removed. The leftover sibling stays, so the next write has to
    // cope with it.
    std::filesystem::remove_all(blocked);
    ASSERT_TRUE(write_file_replacing(blocked, "new"));
    EXPECT_EQ(test::names_in(temp / "blocked"), std::vector<std::string>{"patch.bin"});

    // Without an extension the sibling gets one.
    temp.write("plain/name.ruvo-tmp", "left by a crash");
    ASSERT_TRUE(write_file_replacing(temp / "plain/name", "n"));
    EXPECT_EQ(test::TempDir::read(temp / "plain/name"), "n");
    // The stale sibling was used up by the rename, so nothing but the target remains.
    EXPECT_EQ(test::names_in(temp / "plain"), std::vector<std::string>{"name"});
}

struct ManifestCase {
    const char* manifest;
    std::optional<std::string> main_class;
};

class ManifestMainClass : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestMainClass, IsTheFirstExactKeyLine) {
    EXPECT_EQ(manifest_main_class(GetParam().manifest), GetParam().main_class) << GetParam().manifest;
}

// The key must start the line in exact case, and the first match wins. Spaces and the carriage
// return around the value are trimmed, and a last line without a line break still counts.
// Continuation lines are not joined: "a.b.Ma" followed by " in" gives a.b.Ma, and an indented
// Main-Class line is not seen as a key.
INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestMainClass,
    testing::Values(ManifestCase{"Manifest-Version: 1.0\r\nMain-Class: a.b.Main\r\n\r\n", "a.b.Main"},
                    ManifestCase{"main-class: a.b.Main\n", std::nullopt},
                    ManifestCase{"Main-Class:  a.b.Main  \nMain-Class: other.Main\n", "a.b.Main"},
                    ManifestCase{"Main-Class: a.b.Ma\n in\n", "a.b.Ma"},
                    ManifestCase{"Created-By: x\n Main-Class: a.Main\n", std::nullopt},
                    ManifestCase{"Main-Class: last.Line", "last.Line"}, ManifestCase{"", std::nullopt}));

TEST(ProcessorExitText, NamesTheCodeOrTheSignal) {
    EXPECT_EQ(processor_exit_text(platform::ExitStatus::exited(1)), "exit code: 1");
    // As an int this code is negative; it is expected in hexadecimal, where small codes such as 1
    // stay decimal.
    EXPECT_EQ(processor_exit_text(platform::ExitStatus::exited(static_cast<int>(0xC0000005U))), "exit code: 0xc0000005");
    EXPECT_EQ(processor_exit_text(platform::ExitStatus::killed(9)), "killed by signal 9 (SIGKILL)");
}

// Every client processor of the published profiles resolves against the profile's own data and
// the six fixed names.
TEST(PublishedProcessors, ClientOnesResolveAgainstTheirData) {
    test::TempDir temp;
    for (const char* relative : {"forge/installer_manifests/1.20.1-47.2.0.json", "neoforge/installer_manifests/21.1.248.json"}) {
        const auto profile = read_install_profile(test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / relative));
        ASSERT_TRUE(profile) << profile.error();
        const auto processors = client_processors(profile->processors);
        EXPECT_EQ(profile->processors.size(), 10u) << relative;
        EXPECT_EQ(processors.size(), 6u) << relative;

        std::vector<test::RawEntry> shipped;
        // The archive gets an entry for each client value that starts with a slash, as
        // resolve_data_value would otherwise report it missing. Zip entry names carry no leading
        // slash, so it is cut off. The content is made up, since just the path is used here.
        for (const auto& [name, value] : profile->data) {
            if (value.client.starts_with('/')) shipped.push_back(stored(value.client.substr(1), "data of " + name));
        }
        const auto installer = archive_of(shipped);
        InstallerVariables variables;
        for (const auto& [name, value] : profile->data) {
            // Names with an empty client value stay undefined, so a client processor that refers
            // to one fails below as an unknown variable.
            if (value.client.empty()) continue;
            const auto resolved = resolve_data_value(value.client, temp / "libraries", installer, temp / "work");
            ASSERT_TRUE(resolved) << name << ": " << resolved.error();
            variables[name] = *resolved;
        }
        // Set after the data values, so a fixed name would replace a data entry of the same name.
        // Any text will do, because the arguments are resolved and not run.
        for (const char* fixed : {"SIDE", "MINECRAFT_JAR", "MINECRAFT_VERSION", "ROOT", "INSTALLER", "LIBRARY_DIR"}) {
            variables[fixed] = std::string("value of ") + fixed;
        }
        for (const auto& processor : processors) {
            for (const auto& argument : processor.args) {
                const auto resolved = resolve_processor_argument(argument, variables, temp / "libraries");
                // EXPECT lets the loop go on, so one run lists all arguments that do not resolve.
                EXPECT_TRUE(resolved) << relative << " " << processor.jar << ": " << resolved.error();
            }
            for (const auto& [file, sha1] : processor.outputs) {
                EXPECT_TRUE(resolve_processor_argument(file, variables, temp / "libraries")) << file;
                const auto digest = resolve_processor_argument(sha1, variables, temp / "libraries");
                ASSERT_TRUE(digest) << sha1;
                // A SHA-1 in hexadecimal has 40 characters. Quotes left around a data value would
                // make it 42, so this also shows that resolve_data_value removed them.
                EXPECT_EQ(digest->size(), 40u) << relative << " " << sha1 << " -> " << *digest;
            }
        }
    }
}

}  // namespace
}  // namespace ruvo::loaders
