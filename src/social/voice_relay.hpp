/*
 * Describes the records that pass between the mod, the cache and the front end, each with a
 * json_fields table that gives its keys and what an absent key reads as. Actions and poses are
 * read from the mod's requests and emitted onward in the same shape. VoiceState travels the other
 * way: it is set as a whole and served to the mod as JSON. The functions at the end are the way
 * into the cache, which is private to the source file.
 */
#pragma once
// Voice actions and the proximity pose from the mod, and the voice state the front end caches.

#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::social {

// One shape serves the call, mute, walkie and other action routes. The three flags are optional so
// that a request which leaves one out stays distinct from one that says false.
struct VoiceActionPayload {
    std::string action;
    std::string username;
    std::string session_id;
    std::optional<bool> muted;
    std::optional<bool> deafened;
    std::optional<bool> held;
    std::string target;
    std::string kind;
};

// The action has no fallback here, unlike the other strings. When a read fails,
// forward_voice_action drops the whole body and goes on with a blank payload and the route's
// action.
constexpr auto json_fields(json::For<VoiceActionPayload>) {
    using json::field;
    using V = VoiceActionPayload;
    return json::record<V>("VoiceActionPayload", field("action", &V::action), field("username", &V::username).or_empty(),
                           field("session_id", &V::session_id).or_empty(), field("muted", &V::muted),
                           field("deafened", &V::deafened), field("held", &V::held),
                           field("target", &V::target).or_empty(), field("kind", &V::kind).or_empty());
}

struct NearbyPlayer {
    std::string name;
    std::string uuid;
    // Narrower than the double coordinates: 1e39 is a fine double but lies beyond a float's
    // largest value, about 3.4e38. That is the case distances_fit looks for.
    float distance = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const NearbyPlayer&) const = default;
};

// The name and coordinates have no fallback, while an absent distance reads as 0, the same as a
// player at zero range.
constexpr auto json_fields(json::For<NearbyPlayer>) {
    using json::field;
    return json::record<NearbyPlayer>("NearbyPlayer", field("name", &NearbyPlayer::name),
                                      field("uuid", &NearbyPlayer::uuid).or_empty(),
                                      field("distance", &NearbyPlayer::distance).or_value(0.0F),
                                      field("x", &NearbyPlayer::x), field("y", &NearbyPlayer::y),
                                      field("z", &NearbyPlayer::z));
}

// A pose is stored only in part: in_world goes out with the event, but store_voice_pose does not
// take it, so /voice/state cannot report it.
struct ProximityPosePayload {
    double x = 0;
    double y = 0;
    double z = 0;
    std::vector<NearbyPlayer> nearby;
    bool in_world = false;
};

// Each field has a fallback, so the body {} is a valid pose: the origin, nobody nearby, not in a
// world. Storing it empties the cached nearby list.
constexpr auto json_fields(json::For<ProximityPosePayload>) {
    using json::field;
    using P = ProximityPosePayload;
    return json::record<P>("ProximityPosePayload", field("x", &P::x).or_value(0.0), field("y", &P::y).or_value(0.0),
                           field("z", &P::z).or_value(0.0), field("nearby", &P::nearby).or_empty(),
                           field("in_world", &P::in_world).or_value(false));
}

struct VoiceParticipant {
    std::string name;
    bool speaking = false;
    bool muted = false;
    bool operator==(const VoiceParticipant&) const = default;
};

constexpr auto json_fields(json::For<VoiceParticipant>) {
    using json::field;
    return json::record<VoiceParticipant>("VoiceParticipant", field("name", &VoiceParticipant::name),
                                          field("speaking", &VoiceParticipant::speaking).or_value(false),
                                          field("muted", &VoiceParticipant::muted).or_value(false));
}

struct IncomingCall {
    std::string from;
    std::string session_id;
    std::string kind;
    bool operator==(const IncomingCall&) const = default;
};

// A call must say who it is from and which session it belongs to; only the kind may be left out,
// and then reads as empty.
constexpr auto json_fields(json::For<IncomingCall>) {
    using json::field;
    return json::record<IncomingCall>("IncomingCall", field("from", &IncomingCall::from),
                                      field("session_id", &IncomingCall::session_id),
                                      field("kind", &IncomingCall::kind).or_empty());
}

// A snapshot of the voice side, replaced as a whole by set_voice_state. Between two such calls a
// pose may overwrite the nearby list and the three self coordinates, so the last writer of those
// wins.
struct VoiceState {
    bool discord_linked = false;
    bool in_call = false;
    std::string call_kind;
    // None drops the key from the written JSON instead of writing an empty value; incoming works
    // the same way.
    std::optional<std::string> session_id;
    std::vector<VoiceParticipant> participants;
    bool discord_muted = false;
    bool discord_deafened = false;
    bool proximity_muted = false;
    bool proximity_enabled = false;
    bool walkie_held = false;
    // May be empty in the cache; get_voice_state shows that as "all" in the copy it returns.
    std::string walkie_target;
    std::optional<IncomingCall> incoming;
    std::vector<NearbyPlayer> nearby;
    double self_x = 0;
    double self_y = 0;
    double self_z = 0;
    bool available = true;  // as the cache starts; an argument without it reads false
    bool operator==(const VoiceState&) const = default;
};

// The fallbacks repeat the member initialisers for every field but available, so a change to one
// of the others belongs in both places.
constexpr auto json_fields(json::For<VoiceState>) {
    using json::field;
    using S = VoiceState;
    return json::record<S>(
        "VoiceState", field("discord_linked", &S::discord_linked).or_value(false),
        field("in_call", &S::in_call).or_value(false), field("call_kind", &S::call_kind).or_empty(),
        field("session_id", &S::session_id).omit_if_none(), field("participants", &S::participants).or_empty(),
        field("discord_muted", &S::discord_muted).or_value(false),
        field("discord_deafened", &S::discord_deafened).or_value(false),
        field("proximity_muted", &S::proximity_muted).or_value(false),
        field("proximity_enabled", &S::proximity_enabled).or_value(false),
        field("walkie_held", &S::walkie_held).or_value(false), field("walkie_target", &S::walkie_target).or_empty(),
        field("incoming", &S::incoming).omit_if_none(), field("nearby", &S::nearby).or_empty(),
        field("self_x", &S::self_x).or_value(0.0), field("self_y", &S::self_y).or_value(0.0),
        field("self_z", &S::self_z).or_value(0.0), field("available", &S::available).or_value(false));
}

// The handlers keep a reference to app, so it must live as long as the router can call them.
void voice_routes(core::http_server::Router& router, core::AppHandle& app);

// Fails without changing the cache when a nearby distance is not finite.
Result<void> set_voice_state(VoiceState state);
VoiceState get_voice_state();
// Does not check the distances itself, so a caller runs distances_fit first. A failed store is
// dropped without a word to the caller.
void store_voice_pose(double x, double y, double z, std::vector<NearbyPlayer> nearby);

// A distance read as a 32-bit float is finite unless the number was beyond that range, which
// the mod could not read back (it would go out as null).
bool distances_fit(const std::vector<NearbyPlayer>& nearby);

}  // namespace ruvo::social
