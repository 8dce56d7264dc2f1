#pragma once
// Our client of the Discord desktop client's local RPC socket: frames of a little-endian opcode
// and length followed by UTF-8 JSON. Every read and write is bounded by a time-out, and any
// failure closes the socket, so a stalled or vanished Discord costs one time-out and the next
// call starts a fresh connection.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "social/rich_presence_client.hpp"

namespace ruvo::social {

struct DiscordIpcOptions {
    std::string application_id;
    // Searched in order; in each folder, discord-ipc-0 … discord-ipc-9.
    std::vector<std::filesystem::path> socket_dirs;
    std::chrono::milliseconds io_timeout{std::chrono::seconds(5)};
};

// The folders Discord may have put its socket in: $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP and the
// system's temporary folder, each also under the Flatpak and Snap sub-folders, without repeats.
std::vector<std::filesystem::path> discord_ipc_socket_dirs();

enum class DiscordOpcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

// The wire form of one frame.
std::string encode_discord_frame(DiscordOpcode opcode, std::string_view json);

std::unique_ptr<RichPresenceClient> make_discord_ipc_client(DiscordIpcOptions options);

}  // namespace ruvo::social
