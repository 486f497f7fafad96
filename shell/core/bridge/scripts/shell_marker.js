// Tells page script it runs inside the shell, and creates the bridge object the following
// scripts fill in. Neither can be replaced or deleted by the page.
(function () {
  try {
    if (!Object.prototype.hasOwnProperty.call(window, '__ovShell')) {
      Object.defineProperty(window, '__ovShell', { value: true });
    }
    if (!window.__ovBridge) {
      Object.defineProperty(window, '__ovBridge', { value: { extensions: {} } });
    }
  } catch (e) {}
})();
