#include "social/rich_presence_client.hpp"

namespace ruvo::social {

namespace {

class UnavailableRichPresenceClient : public RichPresenceClient {
public:
    Result<void> connect() override { return fail(std::string(unavailable)); }
    Result<void> set_activity(const SetActivity&) override { return fail(std::string(unavailable)); }
    Result<void> clear() override { return fail(std::string(unavailable)); }
    Result<void> close() override { return {}; }

private:
    static constexpr std::string_view unavailable = "Discord rich presence is not part of this build.";
};

}  // namespace

std::unique_ptr<RichPresenceClient> make_rich_presence_client(std::string /*application_id*/) {
    return std::make_unique<UnavailableRichPresenceClient>();
}

}  // namespace ruvo::social
