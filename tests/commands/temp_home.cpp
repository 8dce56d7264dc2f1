// Commands now reach real folders (settings, instances, the launcher data folder): every test
// process of this suite works in a home of its own, never the user's.

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace {

class TempHomeEnvironment : public ::testing::Environment {
public:
    TempHomeEnvironment()
        : home_(temp_.path().string()),
          appdata_((temp_.path() / "appdata").string()),
          home_env_("HOME", home_.c_str()),
          appdata_env_("APPDATA", appdata_.c_str()),
          local_env_("LOCALAPPDATA", nullptr),
          profile_env_("USERPROFILE", nullptr),
          data_env_("XDG_DATA_HOME", nullptr),
          config_env_("XDG_CONFIG_HOME", nullptr),
          state_env_("XDG_STATE_HOME", nullptr) {}

private:
    TempDir temp_;
    std::string home_;
    std::string appdata_;
    ScopedEnv home_env_, appdata_env_, local_env_, profile_env_, data_env_, config_env_, state_env_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new TempHomeEnvironment);

}  // namespace
}  // namespace ruvo::test
