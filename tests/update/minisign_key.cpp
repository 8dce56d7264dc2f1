/*
 * Runs the real minisign program to make a key pair in a temporary folder and to sign bytes with
 * it, so the verifier under test meets genuine tool output. The constructor fills the folder with
 * both key files, and every later read or signature depends on them. Any failure of the tool
 * surfaces as an exception.
 */
#include "minisign_key.hpp"

#include <stdexcept>

#include <sodium.h>

#include <fmt/format.h>

#include "platform/process_output.hpp"

namespace ruvo::test {
namespace {

// Throws when the tool gives no result within the 60 seconds or cannot be run, and also when it
// exits with a failure; the text is then the tool's own error output.
void run_minisign(std::vector<std::string> args) {
    platform::Command command;
    command.program = "minisign";
    command.args = std::move(args);
    auto output = platform::run_to_completion(command, {.input = "", .time_limit = std::chrono::seconds(60)});
    if (!output || !output->status.is_success()) {
        throw std::runtime_error(fmt::format("minisign failed: {}", output ? output->err : output.error()));
    }
}

}  // namespace

MinisignKey::MinisignKey() {
    run_minisign({"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s", (folder_ / "key.sec").string()});
}

// The pair is generated on the first call and shared from then on. If generation throws, the
// static stays uninitialised and the next call tries again.
const MinisignKey& MinisignKey::trusted() {
    static const MinisignKey key;
    return key;
}

const MinisignKey& MinisignKey::other() {
    static const MinisignKey key;
    return key;
}

std::string MinisignKey::public_key_file() const { return TempDir::read(folder_ / "key.pub"); }

std::string MinisignKey::public_key_base64() const { return base64(public_key_file()); }

// Each call writes the same two file names in the key's folder, so calls on one key must not
// overlap. The signature is read back before returning.
std::string MinisignKey::sign(std::string_view bytes, bool legacy, std::string_view trusted_comment) const {
    const auto file = folder_.write("message", bytes);
    const auto signature = folder_ / "message.minisig";
    std::vector<std::string> args = {"-S", "-s", (folder_ / "key.sec").string(), "-m", file.string(),
                                     "-x", signature.string(), "-t", std::string(trusted_comment)};
    if (legacy) args.push_back("-l");
    run_minisign(std::move(args));
    return TempDir::read(signature);
}

std::string base64(std::string_view bytes) {
    // The length from libsodium counts the terminating NUL: 3 bytes need 5 characters here, and 4
    // remain after the resize.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

}  // namespace ruvo::test
