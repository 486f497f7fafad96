// The web-message object: a frozen `ipc` whose postMessage hands a text to the engine's
// page-to-host message channel. The channel is captured now, before any page script runs,
// so a page that later replaces the engine's globals cannot redirect our messages.
(function () {
  var channel = null;
  try {
    channel = __OV_MESSAGE_CHANNEL__;
  } catch (e) {}
  try {
    Object.defineProperty(window, 'ipc', {
      value: Object.freeze({ postMessage: (s) => channel.postMessage(s) }),
    });
  } catch (e) {}
})();
