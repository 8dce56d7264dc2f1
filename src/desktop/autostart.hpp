#pragma once
// Starting the launcher when the user signs in. The setting drives a small service interface so
// that the window shell's autostart plugin can stand behind it in place of the XDG one here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::desktop {

class AutostartService {
public:
    virtual ~AutostartService() = default;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
    virtual Result<bool> is_enabled() = 0;
};

// Enables or disables start at sign-in every time, whatever the current state, so that an entry
// changed or removed behind the launcher's back is put right; the service's error is the answer.
Result<void> apply_autostart_setting(AutostartService& service, bool enabled);

struct AutostartEntry {
    std::filesystem::path folder;      // the user's autostart folder
    std::string id;                    // the file name without ".desktop"
    std::filesystem::path executable;  // started without arguments
    std::string name;                  // shown by the desktop's session settings
};

// The file name (less ".desktop") of the launcher's own entry, whoever writes it.
inline constexpr std::string_view launcher_autostart_id = "ruvo";

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::optional<std::filesystem::path> user_autostart_folder();

// The entry as <folder>/<id>.desktop, the XDG autostart rule that desktop sessions follow.
class XdgAutostart final : public AutostartService {
public:
    explicit XdgAutostart(AutostartEntry entry) : entry_(std::move(entry)) {}

    std::filesystem::path entry_file() const;
    // Writes the entry, creating the folder.
    Result<void> enable() override;
    // Removes the entry; one that is not there is fine.
    Result<void> disable() override;
    // The entry is there and neither hidden nor switched off by the desktop's own setting.
    Result<bool> is_enabled() override;

private:
    AutostartEntry entry_;
};

}  // namespace ruvo::desktop
