// Placeholder page script: shows the version the shell reports and the settings the launcher
// reads, through the shell's bridge. The real front end replaces this page.
const shell = window.__RUVO_SHELL__;
const page = {settings: null, error: null};
window.ruvoPage = page;

function show(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}

if (shell && typeof shell.invoke === "function") {
  shell.invoke("plugin:app|version").then((version) => show("version", version), () => {});
  shell.invoke("get_settings").then(
    (settings) => {
      page.settings = settings;
      show("settings", `${Object.keys(settings).length} settings read, start with the session ${settings.windows_autostart ? "on" : "off"}`);
      shell.emit("page-settings-read", Object.keys(settings).length).catch(() => {});
    },
    (error) => {
      page.error = String(error);
      show("settings", `The settings could not be read: ${error}`);
    },
  );
} else {
  show("settings", "No launcher bridge on this page.");
}
