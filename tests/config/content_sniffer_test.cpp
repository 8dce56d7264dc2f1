/*
 * Checks the detection of a content type from the bytes alone. Known signatures give a type, and
 * everything else gives no result, which leaves the decision to the caller. The tests use short
 * hand-written beginnings, then texts that must stay undecided, then real files of the fixture
 * folder.
 */
#include "config/content_sniffer.hpp"

#include <gtest/gtest.h>

#include "config/fixture_assets.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::config {
namespace {

using namespace std::string_view_literals;

TEST(ContentSniffer, KnowsFormatsByTheirLeadingBytes) {
    // The sv suffix keeps bytes after an embedded zero: "OggS\0\x02" has six bytes, but as a plain
    // C string it would end after four. Some literals are split because a hex escape takes all hex
    // digits that follow, so "\x20ftyp" would swallow the "f".
    const struct {
        std::string_view bytes;
        std::string_view type;
    } cases[] = {
        {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
        {"GIF89a\x01\0"sv, "image/gif"},
        {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
        {"RIFF\x24\0\0\0WAVEfmt "sv, "audio/wav"},
        {"ID3\x03\0\0\0\0\0\0"sv, "audio/mpeg"},
        {"\xFF\xFB\x90\x00"sv, "audio/mpeg"},
        {"OggS\0\x02"sv, "audio/ogg"},
        {"\0\0\0\x20" "ftypisom\0\0\x02\0"sv, "video/mp4"},
        {"\0\0\0\x14" "ftypqt  "sv, "video/quicktime"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
        {"wOF2\0\x01"sv, "font/woff2"},
        {"PK\x03\x04\x14\0"sv, "application/zip"},
        {"\x1F\x8B\x08\0"sv, "application/gzip"},
        {"%PDF-1.7"sv, "application/pdf"},
        {"\x7F" "ELF\x02\x01"sv, "application/x-executable"},
        {"MZ\x90\0"sv, "application/vnd.microsoft.portable-executable"},
        {"#!/bin/sh\n"sv, "text/x-shellscript"},
        {"<?xml version=\"1.0\"?><svg/>"sv, "text/xml"},
        {"<!DOCTYPE html><html>"sv, "text/html"},
        {"\xEF\xBB\xBF  \n<HTML lang=en>"sv, "text/html"},
        {"<!-- note -->"sv, "text/html"},
    };
    // "RIFF" is shared by WebP and WAV, so the four bytes at offset 8 decide. For MP4 and
    // QuickTime, "ftyp" stands at offset 4 and the brand after it.
    for (const auto& c : cases) EXPECT_EQ(sniff_content_type(c.bytes), c.type) << c.type;
}

TEST(ContentSniffer, LeavesScriptsStylesAndPlainTextAlone) {
    // Near misses matter here: "<svg" without an XML declaration, "<pre>", and "BM" followed by
    // plain text must not be taken for a known format.
    for (const auto bytes : {"export const a = 1;\n"sv, ".app { color: red; }"sv, "{\"videos\":[]}"sv, "\r\n"sv,
                             "# Videos\n"sv, ""sv, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"sv, "<pre>"sv,
                             "\xFF\xFF\xFF"sv, "BM but not a picture"sv}) {
        EXPECT_FALSE(sniff_content_type(bytes)) << bytes;
    }
}

TEST(ContentSniffer, KnowsThePicturesAndSoundsOfTheFixture) {
    const struct {
        const char* file;
        std::string_view type;
    } cases[] = {
        {"assets/blue-CLJDAOS6.png", "image/png"},
        {"reactive-previews/galaxy.jpg", "image/jpeg"},
        {"audio/click1.mp3", "audio/mpeg"},
        {"audio/woosh1.MP3", "audio/mpeg"},
    };
    for (const auto& c : cases) {
        // Only the bytes are passed on, so the upper-case ".MP3" plays no part.
        EXPECT_EQ(sniff_content_type(ruvo::test::TempDir::read(test::fixture_dist() / c.file)), c.type) << c.file;
    }
}

}  // namespace
}  // namespace ruvo::config
