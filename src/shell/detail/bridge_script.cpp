/*
 * Builds the JavaScript that links a page to the shell: settings become a constant, and a fixed
 * script body reads them. Calls leave as POST requests through invoke, which listen, emit and link
 * opening use too. Events come back to deliver, from an event stream or pushed in by way of
 * _deliver. listen stores its callback before telling the shell, so the callback is in place once
 * the shell knows of it, and a failed call removes it again. A second run in the same page stops
 * at the __RUVO_SHELL__ check.
 */
#include "shell/detail/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace ruvo::shell::detail {
namespace {

// Answers: 200 with the value as JSON, 400 with the rejection as JSON (an error text as a JSON
// string, or a command's own value), 204 for a call the shell dropped (wrong invoke key), which
// never settles.
constexpr std::string_view script_body = R"JS(
(() => {
  if (window.__RUVO_SHELL__) return;
  const handlers = new Map();  // event -> Map(handler id -> callback)
  let nextHandler = 1;
  let events = null;

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function invoke(cmd, args, options) {
    const headers = {};
    for (const [name, value] of Object.entries((options && options.headers) || {})) headers[name] = String(value);
    let body;
    if (isBytes(args)) {
      body = args;
      headers['Content-Type'] = 'application/octet-stream';
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      headers['Content-Type'] = 'application/json';
    }
    headers['X-Ruvo-Invoke-Key'] = config.key;
    return fetch(config.ipc + encodeURIComponent(cmd),
                 {method: 'POST', body, headers, credentials: 'include', cache: 'no-store'})
      .then(async (response) => {
        if (response.status === 204) return new Promise(() => {});
        const text = await response.text();
        const value = text === '' ? null : JSON.parse(text);
        if (response.ok) return value;
        throw value;
      });
  }

  function deliver(batch) {
    for (const message of batch) {
      const listeners = handlers.get(message.event);
      if (!listeners) continue;
      for (const callback of Array.from(listeners.values())) {
        try { callback({event: message.event, payload: message.payload}); } catch (error) { console.error(error); }
      }
    }
  }

  function openEvents() {
    if (events || !config.events) return;
    events = new EventSource(config.events, {withCredentials: true});
    events.onmessage = (message) => deliver(JSON.parse(message.data));
  }

  async function listen(event, callback) {
    const id = nextHandler++;
    if (!handlers.has(event)) handlers.set(event, new Map());
    handlers.get(event).set(id, callback);
    openEvents();
    try {
      await invoke('plugin:event|listen', {event, handler: id});
    } catch (error) {
      handlers.get(event).delete(id);
      throw error;
    }
    return () => {
      const listeners = handlers.get(event);
      if (!listeners || !listeners.delete(id)) return Promise.resolve();
      return invoke('plugin:event|unlisten', {event, handler: id});
    };
  }

  const blockedKeys = new Set(['F3', 'Ctrl+F', 'Ctrl+G', 'Ctrl+Shift+G', 'F7', 'Ctrl+Shift+I', 'Ctrl+J',
    'F5', 'Ctrl+F5', 'Shift+F5', 'Ctrl+R', 'Ctrl+Shift+R', 'Ctrl+U', 'Ctrl+O', 'Ctrl+P', 'Ctrl+Shift+P']);
  function keyName(event) {
    const key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
    return (event.ctrlKey ? 'Ctrl+' : '') + (event.altKey ? 'Alt+' : '') + (event.metaKey ? 'Meta+' : '') +
           (event.shiftKey ? 'Shift+' : '') + key;
  }
  if (config.preventDefault) {
    window.addEventListener('keydown', (event) => {
      if (blockedKeys.has(keyName(event))) event.preventDefault();
    }, true);
    window.addEventListener('contextmenu', (event) => event.preventDefault(), true);
  }

  if (config.openLinks) {
    window.addEventListener('click', (event) => {
      if (event.defaultPrevented || event.button !== 0) return;
      const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
      if (!link) return;
      const plain = link.target === '_blank' && !event.metaKey && !event.altKey;
      if (!plain && !event.ctrlKey && !event.shiftKey) return;
      let url;
      try { url = new URL(link.href, location.href); } catch (error) { return; }
      if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
      event.preventDefault();
      invoke('plugin:opener|open_url', {url: url.href}).catch((error) => console.error(error));
    });
  }

  window.__RUVO_SHELL__ = Object.freeze({
    invoke,
    listen,
    emit: (event, payload) => invoke('plugin:event|emit', {event, payload: payload === undefined ? null : payload}),
    emitTo: (target, event, payload) =>
      invoke('plugin:event|emit_to', {target, event, payload: payload === undefined ? null : payload}),
    convertFileSrc: (path) => config.files + encodeURIComponent(path),
    settings: Object.freeze(Object.assign({}, config.settings)),
    _deliver: deliver,
  });
})();
)JS";

}  // namespace

// The body relies on event phases: keys and context menus are caught in the capture phase, while
// link clicks are handled as they bubble up, so a click the page has already cancelled is left
// alone. deliver walks a copy of the callbacks, so one may unlisten during delivery, and one that
// throws is logged without stopping the rest.
std::string render_bridge_script(const BridgeSettings& settings) {
    // The script reads these members by name, so a rename must be made on both sides. An empty
    // events_url is falsy in JavaScript, so openEvents then creates no EventSource. The base
    // addresses must end with any separator they need, since the encoded name follows directly:
    // `plugin:event|listen` is appended as `plugin%3Aevent%7Clisten`.
    const nlohmann::json config = {
        {"key", settings.invoke_key},
        {"ipc", settings.ipc_base},
        {"events", settings.events_url},
        {"files", settings.files_base},
        {"preventDefault", settings.features.prevent_default_keys},
        {"openLinks", settings.features.open_links_with_opener},
        {"settings", settings.page_settings},
    };
    // The outer function keeps config, with the invoke key in it, out of the page's global scope
    // while the body can still see it. The semicolon after the object matters: the body starts
    // with a parenthesis, which JavaScript would otherwise read as a call on that object. This
    // dump() throws on invalid UTF-8, so the settings must be valid.
    return "(() => {\nconst config = " + config.dump() + ";" + std::string(script_body) + "})();\n";
}

}  // namespace ruvo::shell::detail
