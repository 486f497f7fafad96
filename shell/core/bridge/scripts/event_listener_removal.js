// Forgets a listener on the page side: its handler callback and its record.
(function () {
  var bridge = window.__ovBridge;
  if (!bridge || bridge.__unregisterListener || !bridge.__eventListeners) return;
  var listeners = bridge.__eventListeners;
  try {
    Object.defineProperty(bridge, '__unregisterListener', {
      value: function (event, eventId) {
        var byId = listeners.get(event);
        if (!byId || !byId.has(eventId)) return;
        bridge.unregisterCallback(byId.get(eventId));
        byId.delete(eventId);
        if (byId.size === 0) listeners.delete(event);
      },
    });
  } catch (e) {}
})();
