/*
 * Tests hex digests and download verification against known values for sha1, sha256 and sha512.
 * The same table serves the one-shot function, the incremental Digest and the checksum comparison,
 * so the three are held to the same results.
 */
#include "core/digest.hpp"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

// One algorithm with its digests of the empty input and of "abc".
struct Vector {
    std::string algorithm;
    std::string empty_digest;
    std::string abc_digest;
};

const Vector vectors[] = {
    {"sha1", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha512",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
};

TEST(DigestHex, GivesThePublishedDigestsInLowerCase) {
    for (const auto& v : vectors) {
        EXPECT_EQ(digest_hex("", v.algorithm), v.empty_digest) << v.algorithm;
        EXPECT_EQ(digest_hex("abc", v.algorithm), v.abc_digest) << v.algorithm;
    }
}

TEST(DigestHex, MatchesAlgorithmNamesExactly) {
    // Other spellings of supported algorithms are refused too; neither case nor spaces are
    // normalised.
    for (const char* name : {"SHA1", "Sha256", "sha-256", "SHA512", "md5", "sha384", "", " sha1"}) {
        auto digest = digest_hex("abc", name);
        ASSERT_FALSE(digest) << name;
        EXPECT_EQ(digest.error(), "Unsupported checksum.");
    }
}

TEST(Digest, FedInPiecesEqualsTheOneShotDigest) {
    const std::string text(100'000, 'r');
    for (const auto& v : vectors) {
        auto digest = Digest::create(v.algorithm);
        ASSERT_TRUE(digest);
        // 7777 is no multiple of the 64- or 128-byte blocks these algorithms work on, so pieces
        // end inside blocks. After 12 full pieces, 93324 bytes, substr() clips the last one to
        // 6676.
        for (std::size_t at = 0; at < text.size(); at += 7'777) digest->update(std::string_view(text).substr(at, 7'777));
        EXPECT_EQ(digest->finish_hex(), digest_hex(text, v.algorithm).value()) << v.algorithm;
    }
    EXPECT_EQ(Digest::create("SHA256").error(), "Unsupported checksum.");
}

TEST(VerifyDownloadChecksum, AcceptsOnlyTheExactDigestInEitherCase) {
    // Index 1 is the sha256 row and has to match the algorithm named in the calls below.
    const std::string right = vectors[1].abc_digest;
    std::string upper = right;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mixed = right;
    // The digest starts with 'b', so this puts one capital among lower-case letters.
    mixed[0] = 'B';

    struct Case {
        std::string expected;
        bool passes;
    };
    // Case is the one freedom allowed. White space, a prefix, a missing digit, a non-hex letter at
    // the right length and a well-formed digest of other content are each refused.
    const Case cases[] = {
        {right, true},
        {upper, true},
        {mixed, true},
        {right + "\n", false},
        {"", false},
        {" " + right, false},
        {"sha256:" + right, false},
        {right.substr(0, 63), false},
        {right.substr(0, 63) + "g", false},
        {vectors[1].empty_digest, false},
    };
    for (const auto& c : cases) {
        auto verified = verify_download_checksum("abc", "sha256", c.expected);
        EXPECT_EQ(verified.has_value(), c.passes) << '"' << c.expected << '"';
        if (!c.passes) {
            EXPECT_EQ(verified.error(), "Download failed its checksum verification.");
        }
    }
}

TEST(VerifyDownloadChecksum, NamesAnUnsupportedAlgorithmFirst) {
    // Both arguments are wrong here; the algorithm is reported, not the failed comparison.
    EXPECT_EQ(verify_download_checksum("abc", "SHA1", "").error(), "Unsupported checksum.");
}

}  // namespace
}  // namespace ruvo::core
