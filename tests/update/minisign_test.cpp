/*
 * Checks the parsing and verification of minisign keys and signatures against files made by the
 * real tool. Signed text goes through the parser and then the verifier, with one shared key pair
 * as the trusted one and a second pair as the stranger. Broken inputs are made by editing a
 * genuine signature one line at a time, so each refusal can be tied to a single change. The tests
 * compare exact error texts, so rewording a message means changing them here too.
 */
#include "update/minisign.hpp"

#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "minisign_key.hpp"

namespace ruvo::update {
namespace {

using test::MinisignKey;

// The explicit length keeps the embedded NUL, where construction from a plain pointer would stop.
// The literal is split after \x7f because the E of ELF would otherwise be read as another hex
// digit.
const std::string file = std::string("\x7f" "ELF the new launcher\0with a NUL", 31);

// A parse failure is recorded without ending the test, because a function that returns a value
// cannot use ASSERT. The caller then goes on with a default key.
MinisignPublicKey trusted_key() {
    auto key = parse_minisign_public_key(MinisignKey::trusted().public_key_file());
    EXPECT_TRUE(key) << key.error();
    return key.value_or(MinisignPublicKey{});
}

// Parse errors and verification errors come back through the same result, so a test that expects a
// verification message also proves that parsing succeeded.
Result<void> verify(std::string_view signature_text, std::string_view message) {
    auto signature = parse_minisign_signature(signature_text);
    if (!signature) return fail(signature.error());
    return verify_minisign(trusted_key(), *signature, message);
}

// The signature file with one line replaced.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    // The index counts from 0, and at() throws when the text has fewer lines. Every line gets a
    // newline on the way out, even if the last one had none.
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string l; std::getline(stream, l);) lines.push_back(l);
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The first read skips the untrusted comment; the second leaves the base64 line with the signature
// of the file.
std::string signature_line(const std::string& text) {
    std::stringstream stream(text);
    std::string line;
    std::getline(stream, line);
    std::getline(stream, line);
    return line;
}

TEST(Minisign, BothFormsOfTheToolVerify) {
    for (bool legacy : {false, true}) {
        const auto text = MinisignKey::trusted().sign(file, legacy);
        auto signature = parse_minisign_signature(text);
        ASSERT_TRUE(signature) << signature.error();
        // The tool prehashes unless it is given -l, so the flag must be the opposite of legacy.
        EXPECT_EQ(signature->prehashed, !legacy);
        EXPECT_EQ(signature->trusted_comment, "timestamp:1700000000\tfile:ruvo");
        EXPECT_TRUE(verify_minisign(trusted_key(), *signature, file)) << "legacy " << legacy;
    }
}

TEST(Minisign, AChangedFileFails) {
    for (bool legacy : {false, true}) {
        // The four changes are a lost first byte, an added last byte, one byte altered at the same
        // length (index 3, the F of ELF, becomes f) and an empty file.
        for (const std::string& changed : {file.substr(1), file + "x", std::string(file).replace(3, 1, "f"), std::string()}) {
            const auto verified = verify(MinisignKey::trusted().sign(file, legacy), changed);
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error(), "The signature does not match the file.");
        }
    }
}

// The message is intact, so only the key differs. The key ids must be compared first, or the user
// would get the misleading text about a file that does not match.
TEST(Minisign, ASignatureByAnotherKeyNamesBothKeys) {
    const auto verified = verify(MinisignKey::other().sign(file), file);
    ASSERT_FALSE(verified);
    const auto other = parse_minisign_public_key(MinisignKey::other().public_key_file());
    ASSERT_TRUE(other);
    EXPECT_EQ(verified.error(), fmt::format("The signature was made with the key {}, not with the trusted key {}.",
                                            key_id_text(other->key_id), key_id_text(trusted_key().key_id)));
}

TEST(Minisign, KeyIdReadsAsTheToolPrintsIt) {
    const auto text = MinisignKey::trusted().public_key_file();
    // The 11 is the length of "public key " with its trailing space, so the id starts right after
    // it and runs to the end of the comment line.
    const auto start = text.find("public key ") + 11;
    const auto printed = text.substr(start, text.find('\n', start) - start);
    EXPECT_EQ(key_id_text(trusted_key().key_id), printed);
}

TEST(Minisign, AChangedTrustedCommentFails) {
    const auto text = MinisignKey::trusted().sign(file);
    const auto verified = verify(with_line(text, 2, "trusted comment: timestamp:1700000000\tfile:other"), file);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "The trusted comment of the signature has been changed.");
}

TEST(Minisign, MalformedSignaturesAreRefused) {
    const auto text = MinisignKey::trusted().sign(file);
    auto bytes = core::decode_base64(signature_line(text));
    ASSERT_TRUE(bytes);
    // The first two bytes of the decoded line name the algorithm. Replacing just those keeps the
    // length right, so the length check cannot be what refuses it.
    const auto other_algorithm = test::base64("Xd" + bytes->substr(2));
    struct Case {
        std::string text;
        std::string error;
    };
    for (const auto& [changed, error] : {
             Case{"", "The signature is not a minisign signature."},
             Case{text.substr(0, text.rfind('\n', text.size() - 2) + 1), "The signature is not a minisign signature."},
             Case{with_line(text, 0, "comment: x"), "The signature is not a minisign signature."},
             Case{with_line(text, 2, "trusted: x"), "The signature is not a minisign signature."},
             Case{with_line(text, 1, "not base64!"), "The signature is not valid."},
             Case{with_line(text, 1, test::base64(bytes->substr(0, 73))), "The signature is not valid."},
             Case{with_line(text, 1, other_algorithm), "The signature uses an algorithm other than Ed25519."},
             Case{with_line(text, 3, "AAAA"), "The signature of the trusted comment is not valid."},
         }) {
        const auto parsed = parse_minisign_signature(changed);
        ASSERT_FALSE(parsed) << changed;
        EXPECT_EQ(parsed.error(), error) << changed;
    }
}

TEST(Minisign, PublicKeysReadFromTheFileOrTheKeyLine) {
    const auto text = MinisignKey::trusted().public_key_file();
    const auto line = text.substr(text.find('\n') + 1);
    // The accepted forms are the whole file, the key line with its newline and the key line
    // without it.
    for (const auto& form : {text, line, line.substr(0, line.size() - 1)}) {
        const auto key = parse_minisign_public_key(form);
        ASSERT_TRUE(key) << form;
        EXPECT_EQ(key->key, trusted_key().key);
    }
    // The third bad input has a second key line after a complete file, so extra content is refused
    // as well as missing content.
    for (const std::string& bad : std::vector<std::string>{"", "untrusted comment: x\n", text + line, "untrusted comment: x\nAAAA\n"}) {
        EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
    }
}

}  // namespace
}  // namespace ruvo::update
