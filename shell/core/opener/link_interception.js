(function () {
  'use strict';
  var bridge = window.__ovBridge;
  if (!bridge) return;
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.composedPath().find(function (n) {
      return n instanceof Node && n.nodeName.toUpperCase() === 'A';
    });
    if (!a || !a.href) return;
    if (a.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    var url;
    try {
      url = new URL(a.href);
    } catch (_) {
      return;
    }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: url });
  });
})();
