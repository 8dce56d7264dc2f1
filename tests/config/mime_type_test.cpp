/*
 * Checks two ways of choosing a content type from bytes and a path. For the program's own pages, a
 * ".svg" name comes first, then the sniffed bytes, then the extension, with HTML as the last
 * resort. For files of the user, only passive media types are passed on and everything else
 * becomes plain binary data.
 */
#include "config/mime_type.hpp"

#include <gtest/gtest.h>

namespace ruvo::config {
namespace {

using namespace std::string_view_literals;

// The sv suffix keeps the zero bytes inside the signature; a plain C string would end at the first
// one.
constexpr auto png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv;
constexpr auto html = "<!doctype html><html>"sv;
constexpr auto plain = "export const a = 1;"sv;

// One row of either table below: the bytes and path handed in, and the type expected back.
struct Case {
    std::string_view bytes;
    std::string_view path;
    std::string_view type;
};

TEST(MimeTypeFor, SvgByNameThenSnifferThenCaseSensitiveExtension) {
    const Case cases[] = {
        {html, "/vite.svg", "image/svg+xml"},     // the name decides for ".svg"
        {html, "/logo.SVG", "text/html"},         // only ".svg" in lower case skips the sniffer
        {png, "/assets/blue.js", "image/png"},    // the sniffer before the extension
        {plain, "/assets/a.js", "text/javascript"},
        {plain, "/assets/a.mjs", "text/javascript"},
        {plain, "/assets/a.css", "text/css"},
        {plain, "/a.styl", "text/css"},
        {plain, "/a.csv", "text/csv"},
        {plain, "/a.ico", "image/vnd.microsoft.icon"},
        {plain, "/videos/manifest.json", "application/json"},
        {plain, "/a.jsonld", "application/ld+json"},
        {plain, "/a.mp4", "video/mp4"},
        {plain, "/a.bin", "application/octet-stream"},
        {plain, "/a.rtf", "application/rtf"},
        {plain, "/a.txt", "text/plain"},
        {plain, "/a.JS", "text/html"},            // case matters
        {plain, "/videos/README.md", "text/html"},
        {"\r\n"sv, "/audio/.gitkeep", "text/html"},
        {plain, "/ModsPage", "text/html"},        // no "." at all
        {html, "/assets/missing.js", "text/html"},  // a page that fell back keeps its sniffed type
        {"\xFF\xFB\x90\x00"sv, "/audio/woosh1.MP3", "audio/mpeg"},
    };
    // The fallback is HTML, not binary: "/a.JS" holds script text, but its extension is unknown in
    // upper case and its bytes have no signature, so it ends as "text/html".
    for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.bytes, c.path), c.type) << c.path;
}

// Recognised bytes outweigh the name, so HTML or a shell script called ".mp4" becomes binary data.
// The name counts only for unrecognised bytes, and then in any case: "garbage" in "clip.WEBM"
// gives "video/webm". SVG is left out although it is an image, because it can carry scripts.
TEST(FileAssetMimeType, ServesUserFilesOnlyAsPassiveMedia) {
    const Case cases[] = {
        {png, "/home/u/bg.png", "image/png"},
        {png, "/home/u/bg.html", "image/png"},                      // the bytes decide for known formats
        {"\xFF\xD8\xFF\xE0"sv, "/home/u/bg.JPG", "image/jpeg"},
        {"garbage"sv, "/home/u/clip.WEBM", "video/webm"},            // a media name, unknown bytes
        {"garbage"sv, "/home/u/clip.mp4", "video/mp4"},
        {html, "/home/u/page.html", "application/octet-stream"},    // never HTML
        {html, "/home/u/clip.mp4", "application/octet-stream"},     // HTML in media clothes
        {"<svg onload=x()/>"sv, "/home/u/logo.svg", "application/octet-stream"},
        {"<?xml version=\"1.0\"?>"sv, "/home/u/a.xml", "application/octet-stream"},
        {plain, "/home/u/a.js", "application/octet-stream"},
        {"#!/bin/sh"sv, "/home/u/run.mp4", "application/octet-stream"},
        {"plain words"sv, "/home/u/notes", "application/octet-stream"},
        {"PK\x03\x04"sv, "/home/u/pack.zip", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_asset_mime_type(c.bytes, c.path), c.type) << c.path;
    // This header tells a browser to keep to the declared type; without it, the browser might
    // sniff the bytes and choose another type itself.
    EXPECT_EQ(nosniff_header_name, "X-Content-Type-Options");
    EXPECT_EQ(nosniff_header_value, "nosniff");
}

}  // namespace
}  // namespace ruvo::config
