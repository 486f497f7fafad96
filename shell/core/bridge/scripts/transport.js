// The bridge transport: each command is a POST to the bridge endpoint with the command name in
// the path, the arguments as a JSON body, and the callback numbers and this run's bridge key in
// headers. When the endpoint cannot be used (a page's content security policy, a network
// failure) the command goes over the web-message object instead. The key stays in this closure.
(function () {
  'use strict';
  var bridge = window.__ovBridge;
  if (!bridge || bridge.__transport) return;
  var key = __OV_BRIDGE_KEY__;
  var endpoint = __OV_ENDPOINT__;
  // Captured before page script runs, so a page cannot wrap them to watch our requests.
  var send = typeof window.fetch === 'function' ? window.fetch.bind(window) : null;
  var stringify = JSON.stringify;
  var encode = encodeURIComponent;
  var ipc = window.ipc;

  function answer(id, value) {
    if (typeof bridge.__runCallback === 'function') bridge.__runCallback(id, value);
  }

  function viaChannel(message, body) {
    try {
      ipc.postMessage(
        '{"cmd":' + stringify(message.cmd) + ',"callback":' + message.callback + ',"error":' +
          message.error + ',"payload":' + body + ',"key":' + stringify(key) + '}'
      );
    } catch (e) {
      answer(message.error, 'the bridge cannot be reached: ' + e);
    }
  }

  function transport(message) {
    var body;
    try {
      body = stringify(message.payload === undefined ? {} : message.payload);
    } catch (e) {
      answer(message.error, 'invalid args: ' + e);
      return;
    }
    if (body === undefined) body = '{}';
    if (!send) {
      viaChannel(message, body);
      return;
    }
    var headers = {};
    var extra = message.options && message.options.headers;
    if (extra && typeof extra === 'object') {
      Object.keys(extra).forEach(function (name) {
        headers[name] = String(extra[name]);
      });
    }
    headers['Content-Type'] = 'application/json';
    headers['Ov-Callback'] = String(message.callback);
    headers['Ov-Error'] = String(message.error);
    headers['Ov-Bridge-Key'] = key;
    var request;
    try {
      request = send(endpoint + encode(message.cmd), { method: 'POST', body: body, headers: headers });
    } catch (e) {
      viaChannel(message, body);
      return;
    }
    request
      .then(
        function (response) {
          var ok = response.status === 200;
          return (ok ? response.json() : response.text()).then(function (value) {
            answer(ok ? message.callback : message.error, value);
          });
        },
        // The endpoint was not reached; the host ran nothing, so sending again is safe.
        function () {
          viaChannel(message, body);
        }
      )
      .catch(function (e) {
        answer(message.error, String(e));
      });
  }

  try {
    Object.defineProperty(bridge, '__transport', { value: transport });
  } catch (e) {}
})();
