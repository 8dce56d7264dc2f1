// The metadata test of content archives, on archives made by the JDK's jar tool.

#include <gtest/gtest.h>

#include "server/extensions/extension_archive.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::server {
namespace {

TEST(ExtensionArchive, NeedsTheMetadataEntryOfTheKindAndSoftwareAtTheRoot) {
    test::TempDir temp;
    // Stages the files in a folder and packs that folder's contents: -C with a dot puts them at
    // the archive's root, and --no-manifest keeps the tool from adding a manifest of its own.
    const auto jar = [&](std::string_view name, const test::FileList& files) {
        const auto folder = test::stage_files(temp, std::string(name) + "-files", files);
        const auto archive = temp / (std::string(name) + ".jar");
        test::run_tool_ok({"jar", "--create", "--no-manifest", "--file", archive.string(), "-C", folder.string(), "."});
        return archive;
    };
    const auto nested_plugin = jar("nested", {{"sub/plugin.yml", "name: a\n"}});
    const auto plugin = jar("plugin", {{"plugin.yml", "name: a\n"}});
    const auto paper_plugin = jar("paper", {{"paper-plugin.yml", "name: a\n"}});
    const auto neoforge = jar("neoforge", {{"META-INF/neoforge.mods.toml", "x"}});
    const auto forge = jar("forge", {{"META-INF/mods.toml", "x"}});
    const auto fabric = jar("fabric", {{"fabric.mod.json", "{}"}});
    const auto datapack = jar("datapack", {{"pack.mcmeta", "{}"}, {"data/x/y.json", "{}"}});
    // Entry names are compared with case, so Plugin.yml does not count as plugin.yml.
    const auto upper = jar("upper", {{"Plugin.yml", "name: a\n"}});
    // A .jar name on plain text: the content decides, not the suffix.
    const auto text = temp.write("notes.jar", "just some text\n");

    const std::string missing(missing_content_metadata_text), invalid(invalid_content_archive_text);
    struct Case {
        std::filesystem::path archive;
        std::string kind, engine, error;  // error empty: accepted
    };
    // plugin.yml passes for a plugin even on forge, while paper-plugin.yml passes on paper and not
    // on spigot. NeoForge also takes mods.toml, but Forge does not take neoforge.mods.toml. A
    // valid plugin offered as a mod or datapack lacks that kind's entry and is refused, and an
    // absent file gives the same error as one that is no archive.
    const std::vector<Case> cases{
        {nested_plugin, "plugin", "paper", missing},
        {plugin, "plugin", "spigot", ""},
        {plugin, "plugin", "forge", ""},
        {paper_plugin, "plugin", "paper", ""},
        {paper_plugin, "plugin", "spigot", missing},
        {upper, "plugin", "paper", missing},
        {neoforge, "mod", "neoforge", ""},
        {forge, "mod", "neoforge", ""},
        {neoforge, "mod", "forge", missing},
        {forge, "mod", "forge", ""},
        {fabric, "mod", "fabric", ""},
        {fabric, "mod", "paper", missing},
        {plugin, "mod", "spigot", missing},
        {datapack, "datapack", "vanilla", ""},
        {plugin, "datapack", "paper", missing},
        {text, "plugin", "paper", invalid},
        {temp / "absent.jar", "plugin", "paper", invalid},
    };
    for (const auto& c : cases) {
        const auto checked = check_extension_archive(c.archive, c.kind, c.engine);
        // A success is mapped to an empty string so that both outcomes compare with the one error
        // column.
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error)
            << c.archive.filename() << " as " << c.kind << " on " << c.engine;
    }
}

}  // namespace
}  // namespace ruvo::server
