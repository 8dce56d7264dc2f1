#include "support/fake_mojang_services.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/read_file.hpp"
#include "core/zip/writer.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace fake_mojang_detail {

using Json = nlohmann::ordered_json;

std::string sha1_of(std::string_view bytes) { return core::digest_hex(bytes, "sha1").value(); }

// Throws with the file's name, so a missing fixture or jar stops the constructor instead of being
// served as an empty body.
std::string read_or_throw(const std::filesystem::path& file) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) throw std::runtime_error("fake Mojang services cannot read " + file.string());
    return std::move(*bytes);
}

std::filesystem::path fixtures_mojang() { return std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang"; }

// The artifact id of a maven-laid-out path: ".../<artifact>/<version>/<file>.jar".
std::string artifact_of(std::string_view path) {
    // "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar" gives "lwjgl-glfw", two levels above the
    // file. A path with too few levels gives an empty string.
    const std::filesystem::path p{std::string(path)};
    return p.parent_path().parent_path().filename().string();
}

// The ".so" file a natives-linux jar holds, named as LWJGL names its own.
std::string native_file_name(std::string_view path) {
    std::string artifact = artifact_of(path);
    if (artifact == "lwjgl-platform") return "liblwjgl64.so";
    // "lwjgl-glfw" becomes "liblwjgl_glfw.so". The rule would turn lwjgl-platform into
    // "liblwjgl_platform.so", hence the exception above.
    std::replace(artifact.begin(), artifact.end(), '-', '_');
    return "lib" + artifact + ".so";
}

// What a test has ordered for one path. Lanes are keyed by path alone, so the same path on two
// hosts shares its lane, as it shares its bytes.
struct Lane {
    bool hold_next = false;
    bool holding = false;
    // Zero means that no failure is set.
    int fail_status = 0;
    std::optional<std::size_t> fail_left;  // none: every time
    std::optional<std::size_t> cut_after;  // body bytes sent before the connection is closed
    std::optional<std::size_t> cut_left;   // none: every time
};

// One loaded version. Both paths contain a SHA-1 of the text they lead to, so they move whenever
// an edit changes that text.
struct Served {
    Json record;  // as served
    std::string record_path;
    std::string index_path;
    Json index;
};

}  // namespace fake_mojang_detail

struct FakeMojangServices::Impl {
    // The server's initializer reads options.default_port, which works because `options` is
    // declared, and so initialized, before `server`.
    explicit Impl(FakeMojangOptions chosen)
        : options(std::move(chosen)),
          server({.https = true,
                  .hosts = {std::string(mojang_hosts::meta), std::string(mojang_hosts::data),
                            std::string(mojang_hosts::libraries), std::string(mojang_hosts::assets),
                            std::string(mojang_hosts::launcher)},
                  .default_port = options.default_port}) {}

    // These origins are written into the served records, so a client that follows a record's URLs
    // comes back to this server.
    std::string origin(std::string_view host) const {
        if (options.default_port) return fmt::format("https://{}", host);
        return fmt::format("https://{}:{}", host, server.port());
    }

    FakeResponse answer(const RecordedRequest& request);
    // Caller holds no lock.
    void publish(std::string path, std::string bytes);
    std::string jar_bytes(std::string_view name, std::string_view path);
    void rewrite_artifact(fake_mojang_detail::Json& artifact, std::string_view name);
    void rewrite_record(fake_mojang_detail::Served& served);
    void publish_index(fake_mojang_detail::Served& served);
    void publish_record(const std::string& version_id);
    void publish_manifest();

    FakeMojangOptions options;
    TempDir work;
    // The bytes of the jar, not its location. Both jars are set in the constructor and not changed
    // afterwards, so they are read without the mutex.
    std::string client_jar;
    std::string server_jar;
    std::vector<std::pair<std::string, std::uint64_t>> asset_objects;  // content, size
    // The fixture as it was parsed. Each publish_manifest edits a fresh copy of it.
    fake_mojang_detail::Json manifest_source;

    // Guards files, lanes, journal, routed and closing.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    // std::less<> lets a string_view be looked up without building a string first.
    std::map<std::string, std::string, std::less<>> files;
    std::map<std::string, fake_mojang_detail::Lane, std::less<>> lanes;
    std::vector<std::string> journal;
    std::map<std::string, fake_mojang_detail::Served, std::less<>> versions;
    // Paths the server already knows. Publishing one again only swaps its bytes.
    std::set<std::string> routed;
    std::size_t jar_counter = 0;
    // Last, so that it stops (and joins its threads) before the state above goes.
    FakeHttpServer server;
};

FakeResponse FakeMojangServices::Impl::answer(const RecordedRequest& request) {
    const std::string path = request.path();
    std::unique_lock lock(mutex);
    journal.push_back(path);
    // The reference survives the wait below, since map elements do not move when other requests
    // add lanes.
    auto& lane = lanes[path];
    if (std::exchange(lane.hold_next, false)) {
        lane.holding = true;
        changed.notify_all();
        // Either release or the destructor ends the wait.
        changed.wait(lock, [&] { return !lane.holding || closing; });
    }
    // Checked after the wait, so a failure set while the request is held still applies to it. With
    // fail(path, 503, 2) the count goes 2, 1, 0 and the third request gets the file.
    if (lane.fail_status != 0 && (!lane.fail_left || *lane.fail_left > 0)) {
        if (lane.fail_left) --*lane.fail_left;
        return FakeResponse{.status = lane.fail_status};
    }
    const auto file = files.find(path);
    if (file == files.end()) return FakeResponse{.status = 404, .body = "not served: " + path};
    // The body is a copy made under the lock, so a later publish does not alter an answer already
    // on its way.
    FakeResponse response{.status = 200, .body = file->second};
    // Reached only when no failure applied, so a failing request does not use up one of the
    // ordered cuts.
    if (lane.cut_after && (!lane.cut_left || *lane.cut_left > 0)) {
        if (lane.cut_left) --*lane.cut_left;
        response.break_after = lane.cut_after;
    }
    return response;
}

void FakeMojangServices::Impl::publish(std::string path, std::string bytes) {
    bool fresh = false;
    {
        std::lock_guard lock(mutex);
        // The bytes go in before the route is registered, so the first request finds them.
        files[path] = std::move(bytes);
        fresh = routed.insert(path).second;
    }
    // The server is called with the mutex released. Capturing `this` holds because the server
    // stops before the other members are destroyed.
    if (fresh) server.route("GET", path, [this](const RecordedRequest& request) { return answer(request); });
}

// A small real jar, different for every file so that no two share a SHA-1.
std::string FakeMojangServices::Impl::jar_bytes(std::string_view name, std::string_view path) {
    const auto file = work / fmt::format("jar-{}.jar", ++jar_counter);
    auto writer = core::zip::Writer::create(file).value();
    (void)writer.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n").value();
    // A linux natives jar gets a ".so" entry in place of the text entry, so code that unpacks
    // natives has something to find.
    if (path.find("natives-linux") != std::string_view::npos) {
        (void)writer.add("linux/x64/org/lwjgl/" + fake_mojang_detail::native_file_name(path), "ELF fake native").value();
    } else {
        (void)writer.add("ruvo/fake/" + fake_mojang_detail::artifact_of(path) + ".txt", std::string(name)).value();
    }
    (void)writer.finish().value();
    // Read back only after finish(), since a zip ends with its central directory.
    return fake_mojang_detail::read_or_throw(file);
}

// Makes one artifact entry agree with the bytes served for it. An entry without a path is left as
// it was.
void FakeMojangServices::Impl::rewrite_artifact(fake_mojang_detail::Json& artifact, std::string_view name) {
    const std::string path = artifact.value("path", "");
    if (path.empty()) return;
    const std::string served_path = FakeMojangServices::library_path(path);
    std::string bytes;
    {
        std::lock_guard lock(mutex);
        // Bytes already published are reused, so a library shared by several versions keeps one
        // hash in all their records. The lock ends with this block because publish takes the same
        // mutex.
        if (const auto known = files.find(served_path); known != files.end()) bytes = known->second;
    }
    if (bytes.empty()) {
        bytes = jar_bytes(name, path);
        publish(served_path, bytes);
    }
    artifact["sha1"] = fake_mojang_detail::sha1_of(bytes);
    artifact["size"] = bytes.size();
    artifact["url"] = origin(mojang_hosts::libraries) + served_path;
}

// Points a fixture record at the fake's own files. It leaves the hash, size and URL of the asset
// index to publish_index, which has to run next, before the record itself is published.
void FakeMojangServices::Impl::rewrite_record(fake_mojang_detail::Served& served) {
    auto& record = served.record;
    const std::string client_sha1 = fake_mojang_detail::sha1_of(client_jar);
    const std::string client_path = fmt::format("/v1/objects/{}/client.jar", client_sha1);
    publish(client_path, client_jar);
    // This object replaces the whole downloads section, so entries other than client and server
    // disappear along with their URLs.
    fake_mojang_detail::Json jars{
        {"client", {{"sha1", client_sha1}, {"size", client_jar.size()}, {"url", origin(mojang_hosts::data) + client_path}}}};
    // A record that lists no server download gets none, and server_jar_path then gives an empty
    // string.
    if (record.contains("downloads") && record["downloads"].contains("server")) {
        // Kept on the host the published record names (older versions: the launcher host).
        const std::string published = record["downloads"]["server"].value("url", "");
        const auto host = published.find(mojang_hosts::launcher) != std::string::npos ? mojang_hosts::launcher
                                                                                        : mojang_hosts::data;
        const std::string server_sha1 = fake_mojang_detail::sha1_of(server_jar);
        const std::string server_path = fmt::format("/v1/objects/{}/server.jar", server_sha1);
        // Files are stored by path without a host, so this one publication serves whichever host
        // was chosen.
        publish(server_path, server_jar);
        jars["server"] = {{"sha1", server_sha1}, {"size", server_jar.size()}, {"url", origin(host) + server_path}};
    }
    record["downloads"] = std::move(jars);
    record.erase("logging");  // its configuration file is not served
    for (auto& library : record["libraries"]) {
        const std::string name = library.value("name", "");
        if (!library.contains("downloads")) continue;
        auto& downloads = library["downloads"];
        if (downloads.contains("artifact")) rewrite_artifact(downloads["artifact"], name);
        if (downloads.contains("classifiers")) {
            // The key joins the name so that, for instance, a natives-windows jar holds a
            // different text from the library's main jar.
            for (auto& [key, artifact] : downloads["classifiers"].items()) rewrite_artifact(artifact, name + ":" + key);
        }
    }
    fake_mojang_detail::Json objects = fake_mojang_detail::Json::object();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < asset_objects.size(); ++i) {
        const auto& [content, size] = asset_objects[i];
        const std::string hash = fake_mojang_detail::sha1_of(content);
        objects[fmt::format("minecraft/fake/object-{:03}.bin", i)] = {{"hash", hash}, {"size", size}};
        // The sum goes into the record as totalSize. Three generated objects of 20, 27 and 34
        // bytes give 81.
        total += size;
    }
    served.index = {{"objects", std::move(objects)}};
    record["assetIndex"]["totalSize"] = total;
}

// Writes the new hash, size and URL into the record, so the record must be published afterwards.
// An earlier index stays served under its old path.
void FakeMojangServices::Impl::publish_index(fake_mojang_detail::Served& served) {
    const std::string text = served.index.dump();
    const std::string sha1 = fake_mojang_detail::sha1_of(text);
    auto& ref = served.record["assetIndex"];
    served.index_path = fmt::format("/v1/packages/{}/{}.json", sha1, ref.value("id", "legacy"));
    ref["sha1"] = sha1;
    ref["size"] = text.size();
    ref["url"] = origin(mojang_hosts::meta) + served.index_path;
    publish(served.index_path, text);
}

void FakeMojangServices::Impl::publish_record(const std::string& version_id) {
    // at() throws for an id that was not loaded, so a mistyped version fails the test at once.
    auto& served = versions.at(version_id);
    const std::string text = served.record.dump();
    served.record_path = fmt::format("/v1/packages/{}/{}.json", fake_mojang_detail::sha1_of(text), version_id);
    publish(served.record_path, text);
}

void FakeMojangServices::Impl::publish_manifest() {
    auto manifest = manifest_source;
    for (auto& entry : manifest["versions"]) {
        const std::string id = entry.value("id", "");
        const auto served = versions.find(id);
        if (served != versions.end()) {
            // Dumping again gives the same text that publish_record hashed, because ordered_json
            // keeps the order of keys. The record must therefore be published after its last
            // change and before the manifest.
            entry["sha1"] = fake_mojang_detail::sha1_of(served->second.record.dump());
            entry["url"] = origin(mojang_hosts::meta) + served->second.record_path;
        } else {
            // Versions that were not loaded stay listed with the fixture's hash, but their URL
            // leads to a path the constructor does not publish.
            entry["url"] = fmt::format("{}/v1/packages/{}/{}.json", origin(mojang_hosts::meta), entry.value("sha1", ""), id);
        }
    }
    publish(FakeMojangServices::manifest_path(), manifest.dump());
}

FakeMojangServices::FakeMojangServices(FakeMojangOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    auto& impl = *impl_;
    if (impl.options.client_jar.empty()) {
        // The path only supplies the entry name: its artifact part is "client", so the jar holds
        // ruvo/fake/client.txt.
        impl.client_jar = impl.jar_bytes("client", "net/minecraft/client/fake/client.jar");
    } else {
        impl.client_jar = fake_mojang_detail::read_or_throw(impl.options.client_jar);
    }
    if (impl.options.server_jar.empty()) {
        impl.server_jar = impl.jar_bytes("server", "net/minecraft/server/fake/server.jar");
    } else {
        impl.server_jar = fake_mojang_detail::read_or_throw(impl.options.server_jar);
    }
    for (std::size_t i = 0; i < impl.options.asset_count; ++i) {
        std::string content = fmt::format("fake asset object {}\n", i);
        // Gives each object its own length and filler: object 0 is 20 bytes, object 1 adds seven
        // "b" for 27, object 2 adds fourteen "c" for 34.
        content.append(i * 7, static_cast<char>('a' + i % 26));
        impl.asset_objects.emplace_back(content, content.size());
    }
    impl.manifest_source = fake_mojang_detail::Json::parse(
        fake_mojang_detail::read_or_throw(fake_mojang_detail::fixtures_mojang() / "version_manifest_v2.json"));
    for (const auto& id : impl.options.versions) {
        fake_mojang_detail::Served served;
        served.record = fake_mojang_detail::Json::parse(
            fake_mojang_detail::read_or_throw(fake_mojang_detail::fixtures_mojang() / "versions" / (id + ".json")));
        // The jars and asset objects must exist by now, because this step hashes them.
        impl.rewrite_record(served);
        impl.publish_index(served);
        for (const auto& [content, size] : impl.asset_objects) {
            // Repeated for each version with the same paths and bytes, so the repeats change
            // nothing.
            impl.publish(asset_object_path(fake_mojang_detail::sha1_of(content)), content);
        }
        // Stored first, because publish_record looks the version up by id.
        impl.versions[id] = std::move(served);
        impl.publish_record(id);
    }
    // Comes last, as it needs the record path of every loaded version.
    impl.publish_manifest();
}

FakeMojangServices::~FakeMojangServices() {
    {
        std::lock_guard lock(impl_->mutex);
        // One flag frees the held requests of all lanes. A request that reaches a hold later does
        // not sleep either, since the condition is already true.
        impl_->closing = true;
    }
    impl_->changed.notify_all();
}

void FakeMojangServices::apply_to(core::http::Endpoints& endpoints) const {
    impl_->server.apply_to(endpoints);
    // Only these two base addresses are set. Libraries and jars are reached through the URLs
    // inside the records.
    endpoints.mojang_meta = origin(mojang_hosts::meta);
    endpoints.mojang_assets = origin(mojang_hosts::assets);
}

std::string FakeMojangServices::origin(std::string_view host) const { return impl_->origin(host); }

std::string FakeMojangServices::manifest_path() { return "/mc/game/version_manifest_v2.json"; }

std::string FakeMojangServices::version_path(std::string_view version_id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->versions.at(std::string(version_id)).record_path;
}

// The version is ignored because all loaded versions share one client jar.
std::string FakeMojangServices::client_jar_path(std::string_view) const {
    return fmt::format("/v1/objects/{}/client.jar", fake_mojang_detail::sha1_of(impl_->client_jar));
}

std::string FakeMojangServices::server_jar_path(std::string_view version_id) const {
    std::lock_guard lock(impl_->mutex);
    const auto& record = impl_->versions.at(std::string(version_id)).record;
    if (!record["downloads"].contains("server")) return {};
    const std::string url = record["downloads"]["server"].value("url", "");
    const auto path = url.find("/v1/objects/");
    return path == std::string::npos ? std::string() : url.substr(path);
}

std::string FakeMojangServices::asset_index_path(std::string_view version_id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->versions.at(std::string(version_id)).index_path;
}

std::string FakeMojangServices::asset_object_path(std::string_view hash) {
    // A hash starting "ab12" is served under "/ab/ab12…", in a folder named by its first two
    // digits.
    return fmt::format("/{}/{}", hash.substr(0, 2), hash);
}

std::string FakeMojangServices::library_path(std::string_view artifact_path) {
    return "/" + std::string(artifact_path);
}

nlohmann::ordered_json FakeMojangServices::manifest() const {
    // Parsed from the bytes being served, so it shows exactly what a client would get.
    return nlohmann::ordered_json::parse(served(manifest_path()));
}

nlohmann::ordered_json FakeMojangServices::version_record(std::string_view version_id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->versions.at(std::string(version_id)).record;
}

nlohmann::ordered_json FakeMojangServices::asset_index(std::string_view version_id) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->versions.at(std::string(version_id)).index;
}

std::string FakeMojangServices::served(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    const auto file = impl_->files.find(path);
    // A path that was never published and one published with no bytes both give an empty string.
    return file == impl_->files.end() ? std::string() : file->second;
}

void FakeMojangServices::edit_version(std::string_view version_id,
                                      const std::function<void(nlohmann::ordered_json&)>& edit) {
    // The edit works on the stored record itself and runs with no lock held, so it may call
    // getters that take the mutex. The record then moves to a new path, and the manifest is
    // rebuilt to name it.
    edit(impl_->versions.at(std::string(version_id)).record);
    impl_->publish_record(std::string(version_id));
    impl_->publish_manifest();
}

void FakeMojangServices::edit_asset_index(std::string_view version_id,
                                          const std::function<void(nlohmann::ordered_json&)>& edit) {
    auto& served = impl_->versions.at(std::string(version_id));
    edit(served.index);
    // The new index hash changes the record, and the new record hash changes the manifest, so the
    // three calls must keep this order.
    impl_->publish_index(served);
    impl_->publish_record(std::string(version_id));
    impl_->publish_manifest();
}

// Only the bytes change, not the hashes in the records. Different bytes under a listed path thus
// give a client a SHA-1 mismatch.
void FakeMojangServices::publish(std::string path, std::string bytes) { impl_->publish(std::move(path), std::move(bytes)); }

std::vector<std::string> FakeMojangServices::request_paths() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->journal;
}

std::vector<PathCount> FakeMojangServices::request_counts() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<PathCount> counts;
    // Results come in order of first request: a, b, a gives a with 2, then b with 1.
    for (const auto& path : impl_->journal) {
        auto known = std::find_if(counts.begin(), counts.end(), [&](const PathCount& c) { return c.path == path; });
        if (known == counts.end()) {
            counts.push_back({path, 1});
        } else {
            ++known->count;
        }
    }
    return counts;
}

std::size_t FakeMojangServices::count(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    // Held, failed and cut requests count too, since the journal is written before any of that is
    // decided.
    return static_cast<std::size_t>(std::count(impl_->journal.begin(), impl_->journal.end(), path));
}

void FakeMojangServices::clear_journal() {
    std::lock_guard lock(impl_->mutex);
    // Clears the record of requests only; holds, failures and cuts stay in force.
    impl_->journal.clear();
}

void FakeMojangServices::hold(std::string_view path) {
    std::lock_guard lock(impl_->mutex);
    // Arms the hold for one request, so it must come before that request is sent.
    impl_->lanes[std::string(path)].hold_next = true;
}

bool FakeMojangServices::wait_until_held(std::string_view path, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    auto& lane = impl_->lanes[std::string(path)];
    return impl_->changed.wait_for(lock, timeout, [&] { return lane.holding; });
}

void FakeMojangServices::release(std::string_view path) {
    {
        std::lock_guard lock(impl_->mutex);
        auto& lane = impl_->lanes[std::string(path)];
        // Also disarms a hold that no request has met, so the next request on the path passes
        // straight through.
        lane.hold_next = false;
        lane.holding = false;
    }
    impl_->changed.notify_all();
}

void FakeMojangServices::cut(std::string_view path, std::size_t after, std::size_t times) {
    std::lock_guard lock(impl_->mutex);
    auto& lane = impl_->lanes[std::string(path)];
    lane.cut_after = after;
    // Zero times means every time. With cut(path, 100, 1) the first answer breaks off after 100
    // body bytes and the next is whole.
    lane.cut_left = times == 0 ? std::nullopt : std::optional<std::size_t>(times);
}

void FakeMojangServices::fail(std::string_view path, int status, std::size_t times) {
    std::lock_guard lock(impl_->mutex);
    auto& lane = impl_->lanes[std::string(path)];
    // A status of 0 switches the failure off again. A new call replaces both the status and the
    // remaining count.
    lane.fail_status = status;
    lane.fail_left = times == 0 ? std::nullopt : std::optional<std::size_t>(times);
}

}  // namespace ruvo::test
