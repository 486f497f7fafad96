// The labels of the window and web view this document is in.
(function () {
  var bridge = window.__ovBridge;
  if (!bridge || bridge.metadata) return;
  try {
    var windowLabel = __OV_WINDOW_LABEL__;
    Object.defineProperty(bridge, 'metadata', {
      value: Object.freeze({
        currentWindow: Object.freeze({ label: windowLabel }),
        currentWebview: Object.freeze({ windowLabel: windowLabel, label: __OV_WEBVIEW_LABEL__ }),
      }),
    });
  } catch (e) {}
})();
