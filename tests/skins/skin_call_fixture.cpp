/*
 * Supports tests that run a command in a ruvo-call child process and inspect its output, the
 * requests the fakes received and the skin library on disk. sign_in() writes an account into the
 * temp home, call() starts the child with that home and the fakes' endpoints, and answer() and
 * refusal() add the expected exit code. Parent and child share state through files under `temp`,
 * so both must use the same config directory.
 */
#include "skin_call_fixture.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include "accounts/account_store.hpp"
#include "core/read_file.hpp"
#include "support/recording_app_handle.hpp"

namespace ruvo::skins::call_test {

namespace fs = std::filesystem;

// Grows a PNG without touching its pixels by putting one chunk before the closing IEND chunk. The
// file gains extra + 12 bytes: with extra = 4, that is 4 for the length, 8 for type and data, and
// 4 for the CRC. The input must end in a plain 12-byte IEND.
std::string png_with_extra_chunk(std::string_view png, std::size_t extra) {
    constexpr std::size_t iend_size = 12;  // length, type, CRC
    // PNG stores integers most significant byte first; each cast keeps the low eight bits of the
    // shifted value.
    const auto be32 = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    // The lower-case first letter marks the chunk as ancillary, so decoders may skip it.
    std::string chunk = "ruVo" + std::string(extra, 'x');
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    std::string out(png.substr(0, png.size() - iend_size));
    // The length counts the data alone, while the CRC covers type and data.
    out += be32(static_cast<std::uint32_t>(extra)) + chunk + be32(static_cast<std::uint32_t>(crc));
    out += png.substr(png.size() - iend_size);
    return out;
}

fs::path SkinCallTest::endpoints_file() {
    const auto file = temp / "endpoints.json";
    // Written on the first call and reused by later ones in the same test; a file already there is
    // kept.
    if (!fs::exists(file)) {
        core::http::Endpoints record;
        services.apply_to(record);
        textures.apply_to(record);
        const nlohmann::json text{{"minecraft_services", record.minecraft_services},
                                  {"extra_ca_file", record.extra_ca_file.string()},
                                  {"host_map", record.host_map}};
        temp.write("endpoints.json", text.dump());
    }
    return file;
}

CallOutcome SkinCallTest::call(std::string_view command, const nlohmann::json& args) {
    auto outcome = tools::call_child::run_ruvo_call(temp.path(), {std::string(command), args.dump()},
                                                    {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                                     {"RUVO_ENDPOINTS", endpoints_file().string()}});
    // Refusals too must leave stderr empty, as their text is read from stdout.
    EXPECT_EQ(outcome.err, "") << command;
    return outcome;
}

std::string SkinCallTest::answer(std::string_view command, const nlohmann::json& args) {
    auto outcome = call(command, args);
    EXPECT_EQ(outcome.code, 0) << command << ": " << outcome.out;
    // Drops one line end at most, so further newlines still show in a comparison.
    if (outcome.out.ends_with('\n')) outcome.out.pop_back();
    return outcome.out;
}

std::string SkinCallTest::refusal(std::string_view command, const nlohmann::json& args) {
    auto outcome = call(command, args);
    EXPECT_EQ(outcome.code, 1) << command << ": " << outcome.out;
    if (outcome.out.ends_with('\n')) outcome.out.pop_back();
    return outcome.out;
}

void SkinCallTest::sign_in() {
    // Set while the account is stored, to the same directory call() gives the child, so that both
    // work from one config home.
    test::ScopedEnv key_home("XDG_CONFIG_HOME", (temp / "config").c_str());
    test::RecordingAppHandle app(temp / "RUVO");
    const accounts::StoredAccount account{.id = "acc-1",
                                          .username = "Steve",
                                          .msa_refresh_token = "msa-refresh",
                                          .mc_access_token = services.account().minecraft_access_token,
                                          .mc_refresh_token = "mc-refresh",
                                          .expires_at = 4102444800};
    ASSERT_TRUE(accounts::store_signed_in_account(&app, account, accounts::SignedInAccount::make_active));
}

// Returns nothing both when the file cannot be read and when its content is malformed, but the
// latter also fails the test.
std::optional<LibraryStore> SkinCallTest::library() const {
    auto bytes = core::read_file_bytes(library_file());
    if (!bytes) return std::nullopt;
    auto read = read_skin_library(*bytes);
    EXPECT_TRUE(read) << read.error();
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

std::vector<SavedSkin> SkinCallTest::saved_skins() const {
    const auto store = library();
    // "acc-1" is the id sign_in() stores; no library and no entry for the account both give an
    // empty list.
    if (!store || !store->by_account.contains("acc-1")) return {};
    return store->by_account.at("acc-1");
}

// The second hard link keeps the present file's inode in use, so a replacement cannot be given the
// same number. The library must already exist, or creating the link throws.
void SkinCallTest::hold_library() {
    fs::remove(temp / "held-library");
    fs::create_hard_link(library_file(), temp / "held-library");
}

// A write in place keeps the inode and gives false; a new file renamed over the old one gives
// true. A missing library or a missing held link also counts as replaced.
bool SkinCallTest::library_replaced() const {
    struct stat now {}, held {};
    if (::stat(library_file().c_str(), &now) != 0 || ::stat((temp / "held-library").c_str(), &held) != 0) return true;
    return now.st_ino != held.st_ino;
}

std::string SkinCallTest::serve_skin(std::string_view name, std::string bytes) {
    textures.serve("/texture/" + std::string(name), std::move(bytes));
    return served_address(name);
}

std::string SkinCallTest::served_address(std::string_view name) const {
    std::string address = https_address(name);
    return address.replace(0, 5, "http");
}

std::string SkinCallTest::https_address(std::string_view name) const {
    return textures.url("/texture/" + std::string(name));
}

}  // namespace ruvo::skins::call_test
