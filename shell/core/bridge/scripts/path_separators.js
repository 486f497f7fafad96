// The operating system's path separators, for page code that builds paths.
(function () {
  var bridge = window.__ovBridge;
  if (!bridge || bridge.path) return;
  try {
    Object.defineProperty(bridge, 'path', {
      value: Object.freeze({ sep: __OV_PATH_SEPARATOR__, delimiter: __OV_PATH_DELIMITER__ }),
    });
  } catch (e) {}
})();
