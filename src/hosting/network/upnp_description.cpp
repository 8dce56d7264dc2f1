/*
 * Turns a router's XML description into a tree of UpnpDevice records and searches that tree for a
 * WAN connection service. read_device_description parses the text and finds the one top device;
 * read_device then fills its services and embedded devices, coming back to itself through
 * read_devices for each nested one. Any structural error travels straight up as the same text, so
 * callers get a complete tree or none.
 */
#include "hosting/network/upnp_description.hpp"

#include <algorithm>
#include <optional>

#include <pugixml.hpp>

namespace ruvo::hosting::network {
namespace {

const char* const rejected_description = "Invalid device description.";

// The single child element named `name`; an error when it appears twice.
Result<std::optional<pugi::xml_node>> single_child(pugi::xml_node parent, const char* name) {
    std::optional<pugi::xml_node> found;
    for (auto child : parent.children(name)) {
        if (child.type() != pugi::node_element) continue;
        if (found) return fail(rejected_description);
        found = child;
    }
    // An empty optional means there is no such child, and each caller decides what that means:
    // text_field rejects it, while read_services and read_devices take it as an empty list.
    return found;
}

// The elements named `name` under `parent`, which must follow one another.
Result<std::vector<pugi::xml_node>> list_items(pugi::xml_node parent, const char* name) {
    std::vector<pugi::xml_node> items;
    bool interrupted = false;
    for (auto child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string_view(child.name()) == name) {
            // Matches must form one unbroken run: service, service, other is accepted, but
            // service, other, service fails here at the third element.
            if (interrupted) return fail(rejected_description);
            items.push_back(child);
        } else if (!items.empty()) {
            interrupted = true;
        }
    }
    return items;
}

Result<std::string> text_field(pugi::xml_node parent, const char* name) {
    auto field = single_child(parent, name);
    if (!field) return fail(field.error());
    if (!*field) return fail(rejected_description);
    // A field that is present but has no text comes back as an empty string, not as an error.
    return std::string((**field).child_value());
}

Result<UpnpService> read_service(pugi::xml_node node) {
    auto type = text_field(node, "serviceType");
    if (!type) return fail(type.error());
    auto control = text_field(node, "controlURL");
    if (!control) return fail(control.error());
    return UpnpService{std::move(*type), std::move(*control)};
}

// Declared ahead because read_devices and read_device call each other.
Result<UpnpDevice> read_device(pugi::xml_node node);

Result<void> read_services(pugi::xml_node device, UpnpDevice& into) {
    auto list = single_child(device, "serviceList");
    if (!list) return fail(list.error());
    if (!*list) return {};
    auto items = list_items(**list, "service");
    if (!items) return fail(items.error());
    for (auto item : *items) {
        auto service = read_service(item);
        // One unreadable service rejects the entire description, not just itself.
        if (!service) return fail(service.error());
        into.services.push_back(std::move(*service));
    }
    return {};
}

Result<void> read_devices(pugi::xml_node device, UpnpDevice& into) {
    auto list = single_child(device, "deviceList");
    if (!list) return fail(list.error());
    if (!*list) return {};
    auto items = list_items(**list, "device");
    if (!items) return fail(items.error());
    for (auto item : *items) {
        auto embedded = read_device(item);
        if (!embedded) return fail(embedded.error());
        into.devices.push_back(std::move(*embedded));
    }
    return {};
}

Result<UpnpDevice> read_device(pugi::xml_node node) {
    UpnpDevice device;
    if (auto services = read_services(node, device); !services) return fail(services.error());
    if (auto devices = read_devices(node, device); !devices) return fail(devices.error());
    return device;
}

}  // namespace

Result<UpnpDevice> read_device_description(std::string_view xml) {
    pugi::xml_document document;
    // No DOCTYPE entities are expanded; the "<" cap bounds the tree.
    const auto parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return fail(rejected_description);
    const auto root = document.document_element();
    if (!root) return fail(rejected_description);
    auto device = single_child(root, "device");
    if (!device) return fail(device.error());
    // The name of the root element is not checked, only that it holds exactly one device child.
    if (!*device) return fail(rejected_description);
    return read_device(**device);
}

// The result points into `device`, so the tree must outlive it and stay unchanged. The order of
// upnp_service_types gives no preference: a PPP service listed before an IP one in the same device
// wins.
const UpnpService* find_igd_service(const UpnpDevice& device) {
    for (const auto& service : device.services) {
        if (std::ranges::find(upnp_service_types, std::string_view(service.serviceType)) != std::end(upnp_service_types)) return &service;
    }
    for (const auto& embedded : device.devices) {
        if (const auto* found = find_igd_service(embedded)) return found;
    }
    return nullptr;
}

}  // namespace ruvo::hosting::network
