// Placeholder page script: shows the version the shell reports once a shell bridge is present.
const shell = window.__RUVO_SHELL__;
if (shell && typeof shell.invoke === "function") {
  shell.invoke("plugin:app|version").then(
    (version) => {
      document.getElementById("version").textContent = version;
    },
    () => {},
  );
}
