// What the interface-mod installer accepts: addresses on the maker's site, jar names, digests,
// and the keys of its records, cache folders and locks.

#include "mods/ruvoui_sources.hpp"

#include <gtest/gtest.h>

#include "ruvoui_error_text.hpp"

#include "support/scoped_endpoints.hpp"

namespace ruvo::mods {
namespace {

// Sets the maker's site to a fixed test host for as long as each test's fixture lives, so the
// expected hosts below do not depend on the address the program normally uses. Tests that need no
// endpoint use the plain `RuvoUiNames` suite instead.
class RuvoUiSources : public ::testing::Test {
protected:
    test::ScopedEndpoints endpoints{[](core::http::Endpoints& e) { e.maker_site = "https://ruvo.test"; }};
};

TEST_F(RuvoUiSources, DownloadAddressesAreCheckedByTheParsedUrl) {
    struct Case {
        const char* address;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"https://ruvo.test/ruvoui/x.jar", ""},
        {"  https://RUVO.TEST/ruvoui/x.jar ", ""},
        {"https://www.ruvo.test/ruvoui-forge/x.jar", ""},
        {"https://ruvo.test:8443/ruvoui-neoforge/x.jar?a#b", ""},
        {"https:\\\\ruvo.test\\ruvoui\\x.jar", ""},                 // "\" reads as "/"
        {"https://ruvo.test/other/../ruvoui/x.jar", ""},
        {"http://ruvo.test/ruvoui/x.jar", "RuvoUI URL must be HTTPS"},
        {"https://cdn.modrinth.com/ruvoui/x.jar", "RuvoUI URL host is not allowed"},
        {"https://ruvo.test.evil.example/ruvoui/x.jar", "RuvoUI URL host is not allowed"},
        {"https://user@evil.example/ruvoui/x.jar", "RuvoUI URL host is not allowed"},
        {"https://www.www.ruvo.test/ruvoui/x.jar", "RuvoUI URL host is not allowed"},
        {"https://ruvo.test/RuvoUI/x.jar", "RuvoUI download URL path is not allowed"},
        {"https://ruvo.test/ruvoui-fabric/x.jar", "RuvoUI download URL path is not allowed"},
        {"https://ruvo.test", "RuvoUI download URL path is not allowed"},
        {"https://ruvo.test/ruvoui", "RuvoUI download URL path is not allowed"},
        {"https://ruvo.test/ruvoui/../other/x.jar", "RuvoUI download URL path is not allowed"},
        {"https://ruvo.test/ruvoui/%2e%2E/other/x.jar", "RuvoUI download URL path is not allowed"},
        {"not a url", "Invalid RuvoUI URL"},
        {"https://", "Invalid RuvoUI URL"},
    };
    for (const auto& c : cases) {
        const auto checked = check_ruvoui_download_url(c.address);
        // Looks at the first character, since comparing the pointer with "" would not compare the
        // text.
        if (*c.refusal == '\0') {
            EXPECT_TRUE(checked) << c.address << ": " << checked.error();
        } else {
            EXPECT_EQ(ruvoui_test::error_text(checked), c.refusal) << c.address;
        }
    }
}

TEST_F(RuvoUiSources, VersionsAddressesKeepTheirOwnPathTextAndComeBackNormalised) {
    // The scheme and host come back in lower case and port 443, the default for HTTPS, is dropped,
    // while the path stays as given. `value_or("")` turns a refusal into a plain mismatch instead
    // of reading a value that is not there.
    EXPECT_EQ(check_ruvoui_versions_url("HTTPS://RUVO.TEST:443/ruvoui-forge/versions/").value_or(""),
              "https://ruvo.test/ruvoui-forge/versions/");
    EXPECT_EQ(ruvoui_test::error_text(check_ruvoui_versions_url("https://ruvo.test/api/versions")),
              "RuvoUI versions URL path is not allowed");
    EXPECT_EQ(ruvoui_test::error_text(check_ruvoui_versions_url("http://ruvo.test/ruvoui/versions/")), "RuvoUI URL must be HTTPS");
}

TEST(RuvoUiNames, FileNamesDigestsAndKeys) {
    for (const char* good : {"RuvoUI-2.0.JAR", "  ruvoui-2.0.jar ", "ruvoui.jar"}) {
        EXPECT_TRUE(is_safe_ruvoui_filename(good)) << good;
    }
    // Refused are a ".." anywhere in the name, both kinds of separator, another or no extension,
    // another name, and blank text. Blanks around a good name are tolerated, as the list above
    // shows.
    for (const char* bad : {"ruvoui..jar", "sub/ruvoui.jar", "..\\ruvoui.jar", "../ruvoui.jar", "ruvoui-2.0.zip",
                            "ruvoui", "other.jar", "", "   "}) {
        EXPECT_FALSE(is_safe_ruvoui_filename(bad)) << bad;
    }
    // The length must be given: six letters, one NUL and ".jar" make 11. Built from the bare
    // literal, the view would end at the NUL and hold "ruvoui", which is refused for lacking the
    // extension and would not test the NUL at all.
    EXPECT_FALSE(is_safe_ruvoui_filename(std::string_view("ruvoui\0.jar", 11)));

    // A digest is exactly 64 hexadecimal digits once outer blanks are removed, and it comes back
    // in lower case. The refusals are one digit short, one too many, and the right length with a
    // letter outside a to f.
    const std::string digest(64, 'a');
    EXPECT_EQ(normalize_sha256("  " + std::string(64, 'A') + " ").value_or(""), digest);
    EXPECT_FALSE(normalize_sha256(std::string(63, 'a')));
    EXPECT_FALSE(normalize_sha256(std::string(65, 'a')));
    EXPECT_FALSE(normalize_sha256(std::string(63, 'a') + "g"));

    const auto key = [](std::optional<std::string> loader, std::string minecraft) {
        return ruvoui_state_key(RuvoUiExternalSpec{.minecraft = std::move(minecraft), .loader = std::move(loader)});
    };
    // Forge and NeoForge put their lower-case name before the game version. Fabric, Quilt and no
    // loader give the version alone, so those three share one key for the same version.
    EXPECT_EQ(key("NeoForge", "1.21.1"), "neoforge-1.21.1");
    EXPECT_EQ(key("forge", "1.20.1"), "forge-1.20.1");
    EXPECT_EQ(key("fabric", "1.21.1"), "1.21.1");
    EXPECT_EQ(key(std::nullopt, "1.21.1"), "1.21.1");
    EXPECT_EQ(key("quilt", "1.21.1"), "1.21.1");

    // Two results are compared with each other here, so this line fixes the blanks, the letter
    // case and the trailing separator but not which separator the key uses. The next line fixes
    // the exact text for a path with "/".
    EXPECT_EQ(normalize_folder_key(" C:\\Games\\Mods\\ "), normalize_folder_key("c:\\games\\mods"));
    EXPECT_EQ(normalize_folder_key("/x/Pack//"), "/x/pack");
}

TEST(RuvoUiNames, CacheEntryFolders) {
    const std::filesystem::path cache = "/cache";
    // An entry has to stay one folder directly below the cache. In " 1.21/../x " the outer blanks
    // go and each "/" becomes "_", which leaves the harmless single name "1.21_.._x". A bare ".."
    // would name the cache's parent and becomes "unknown", as blank keys do. The last key ends in
    // a two-byte UTF-8 character, which gives one "_" and not two.
    const std::pair<const char*, const char*> cases[] = {
        {"1.21 Pre-Release 1", "1.21_Pre-Release_1"},
        {"   ", "unknown"},
        {"", "unknown"},
        {"..", "unknown"},
        {"neoforge-1.21.1", "neoforge-1.21.1"},
        {" 1.21/../x ", "1.21_.._x"},
        {"1.21\xC3\xA4", "1.21_"},  // one "_" per character
    };
    for (const auto& [key, folder] : cases) EXPECT_EQ(ruvoui_cache_entry_dir(cache, key), cache / folder) << key;
}

}  // namespace
}  // namespace ruvo::mods
