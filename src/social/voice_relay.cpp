/*
 * Relays voice requests from the mod to the front end as events, and answers the mod's state
 * queries from a cache held in this process. An action is emitted and leaves the cache alone; a
 * pose is first stored in the cache, then emitted. The cache changes through set_voice_state,
 * which replaces all of it, and store_voice_pose, which replaces the position and the nearby list.
 * Both work under the lock of the Guarded value, and readers get a copy.
 */
#include "social/voice_relay.hpp"

#include <cmath>

#include "core/guarded.hpp"
#include "social/lan_ipc_body.hpp"

namespace ruvo::social {

namespace http_server = core::http_server;

namespace {

// Built on the first call, so code that runs during static initialisation can use it too.
core::Guarded<VoiceState>& VOICE_STATE_CACHE() {
    static core::Guarded<VoiceState> cache;
    return cache;
}

http_server::Response sent_or_failed(const Result<void>& sent) {
    if (!sent) return http_server::text_response(500, sent.error());
    return http_server::empty_response(200);
}

// A body that cannot be read is no error here: the payload starts blank and takes the route's
// action, so a bare POST to /voice/leave still emits "leave". An action named in the body wins
// over the route's.
http_server::Response forward_voice_action(core::AppHandle& app, std::string_view action,
                                           const http_server::Request& request) {
    auto read = read_json_record<VoiceActionPayload>(request);
    VoiceActionPayload payload = read ? std::move(*read) : VoiceActionPayload{};
    if (payload.action.empty()) payload.action = std::string(action);
    return sent_or_failed(emit_record(app, "mod-voice-action", payload));
}

http_server::Response handle_voice_pose(core::AppHandle& app, const http_server::Request& request) {
    const auto pose = read_json_record<ProximityPosePayload>(request);
    if (!pose) return http_server::text_response(400, std::string(rejection_reason(pose.error())));
    // Checked before the store and the emit, so a refused pose leaves the cache as it was and
    // reaches nobody.
    if (!distances_fit(pose->nearby))
        return http_server::text_response(400, std::string(rejection_reason(BodyRejection::shape)));
    // Stored first: when the emit then fails the mod gets a 500, yet /voice/state already shows
    // the new pose.
    store_voice_pose(pose->x, pose->y, pose->z, pose->nearby);
    return sent_or_failed(emit_record(app, "mod-voice-pose", *pose));
}

}  // namespace

// An empty list passes, since there is no distance to object to.
bool distances_fit(const std::vector<NearbyPlayer>& nearby) {
    return std::ranges::all_of(nearby, [](const NearbyPlayer& player) { return std::isfinite(player.distance); });
}

// Replaces the whole state, so the position and nearby list last stored from a pose give way to
// those in the argument. A refused distance returns before the lock is taken and changes nothing.
Result<void> set_voice_state(VoiceState state) {
    if (!distances_fit(state.nearby))
        return fail("invalid args `state` for command `set_voice_state`: a nearby distance is beyond the range of f32");
    auto stored = VOICE_STATE_CACHE().with([&](VoiceState& cached) { cached = std::move(state); });
    if (!stored) return fail("voice state lock poisoned: " + stored.error());
    return {};
}

// The corrections are made on the copy, not in the cache. Whatever was stored, the answer says
// available, and an empty walkie target goes out as "all".
VoiceState get_voice_state() {
    auto state = VOICE_STATE_CACHE().copy_or(VoiceState{});
    if (state.walkie_target.empty()) state.walkie_target = "all";
    state.available = true;
    return state;
}

// Touches these four values and keeps the call, mute and walkie fields. They change in one locked
// step, so a reader never sees a new x beside an old z.
void store_voice_pose(double x, double y, double z, std::vector<NearbyPlayer> nearby) {
    (void)VOICE_STATE_CACHE().with([&](VoiceState& cached) {
        cached.self_x = x;
        cached.self_y = y;
        cached.self_z = z;
        cached.nearby = std::move(nearby);
    });
}

void voice_routes(http_server::Router& router, core::AppHandle& app) {
    const auto state = [](http_server::Request&) {
        return http_server::json_response(200, json::write_record_compact(get_voice_state()));
    };
    // A cache read, answered on the server's own thread.
    router.get("/voice/state", state, {.quick = true});
    router.get("/voice/state/", state, {.quick = true});
    const struct {
        std::string_view path, action;
    } actions[] = {
        {"/voice/call", "call"},   {"/voice/join", "join"},     {"/voice/leave", "leave"},
        {"/voice/mute", "mute"},   {"/voice/deafen", "deafen"}, {"/voice/proximity/host", "proximity-host"},
    };
    // Each handler copies its entry, because the table is gone once this function returns; the
    // views inside point at literals and stay valid. The app is held by reference and must outlive
    // the router's handlers.
    for (const auto& entry : actions)
        router.post(std::string(entry.path), [&app, entry](http_server::Request& request) {
            return forward_voice_action(app, entry.action, request);
        });
    router.post("/voice/proximity/pose", [&app](http_server::Request& request) { return handle_voice_pose(app, request); });
    router.post("/voice/walkie", [&app](http_server::Request& request) { return forward_voice_action(app, "walkie", request); });
}

}  // namespace ruvo::social
