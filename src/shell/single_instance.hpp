#pragma once
// One running instance per user: the first start listens on a Unix socket in a folder only the
// user can enter; a later start hands its command line over and ends. Both sides check that
// the other end belongs to the same user (SO_PEERCRED).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::shell {

struct InstanceMessage {
    std::vector<std::string> argv;  // the second start's command line, program first
    std::string cwd;
};

// $XDG_RUNTIME_DIR/<identifier>/ (else /tmp/<identifier>-<uid>/), made with mode 0700.
Result<std::filesystem::path> instance_folder(std::string_view identifier);

class InstanceListener {
public:
    using Handler = std::function<void(InstanceMessage)>;
    ~InstanceListener();  // stops listening and removes the socket
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    friend Result<std::unique_ptr<InstanceListener>> claim_instance(const std::filesystem::path&, const InstanceMessage&,
                                                                     Handler, bool&);
    InstanceListener() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes this start the running instance, or hands `message` to the one that is. On hand-over
// `handed_over` is set and the result is null. The handler runs on the listener's own thread
// for each later start, with messages from other users refused.
Result<std::unique_ptr<InstanceListener>> claim_instance(const std::filesystem::path& folder,
                                                         const InstanceMessage& message,
                                                         InstanceListener::Handler handler, bool& handed_over);

// The wire form of a message, and back; nothing for a malformed one.
std::string encode_instance_message(const InstanceMessage& message);
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes);

}  // namespace ruvo::shell
