// The core of the bridge object: the communication pattern, the dispatcher, invoke() with its
// registry of one-shot callbacks, file URLs of the shell's file-serving origin, and the page
// side of the event system. The host answers by calling __runCallback(id, value).
(function () {
  'use strict';
  var bridge = window.__ovBridge;
  if (!bridge || bridge.invoke) return;
  var osName = __OV_OS_NAME__;
  var localScheme = __OV_LOCAL_SCHEME__;
  var callbacks = new Map();
  var eventListeners = new Map();

  function randomId() {
    try {
      return window.crypto.getRandomValues(new Uint32Array(1))[0];
    } catch (e) {
      return Math.floor(Math.random() * 4294967296);
    }
  }

  function transformCallback(callback, once) {
    var id;
    do {
      id = randomId();
    } while (callbacks.has(id));
    callbacks.set(id, { callback: callback, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    var entry = callbacks.get(id);
    // Unknown ids are answers meant for another document of this web view.
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === 'function') entry.callback(value);
  }

  function postMessage(message) {
    if (typeof bridge.__transport === 'function') {
      bridge.__transport(message);
    } else {
      runCallback(message.error, 'the bridge transport is missing');
    }
  }

  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      var callback = transformCallback(function (value) {
        unregisterCallback(error);
        resolve(value);
      }, true);
      var error = transformCallback(function (reason) {
        unregisterCallback(callback);
        reject(reason);
      }, true);
      postMessage({
        cmd: String(cmd),
        callback: callback,
        error: error,
        payload: args === undefined ? {} : args,
        options: options,
      });
    });
  }

  function convertFileSrc(filePath, protocol) {
    var scheme = protocol || 'asset';
    var path = encodeURIComponent(String(filePath));
    return localScheme === 'http' || localScheme === 'https'
      ? localScheme + '://' + scheme + '.localhost/' + path
      : scheme + '://localhost/' + path;
  }

  function eventTarget(target) {
    if (target === undefined) return { kind: 'Any' };
    if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
    return target;
  }

  function unlisten(event, eventId) {
    if (typeof bridge.__unregisterListener === 'function') bridge.__unregisterListener(event, eventId);
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  function listen(event, handler, options) {
    var handlerId = transformCallback(handler, false);
    var target = eventTarget(options && options.target);
    return invoke('plugin:event|listen', { event: event, target: target, handler: handlerId }).then(
      function (eventId) {
        if (!eventListeners.has(event)) eventListeners.set(event, new Map());
        eventListeners.get(event).set(eventId, handlerId);
        return function () {
          return unlisten(event, eventId);
        };
      },
      function (reason) {
        unregisterCallback(handlerId);
        throw reason;
      }
    );
  }

  function once(event, handler, options) {
    var stop = null;
    var done = false;
    return listen(
      event,
      function (message) {
        if (done) return;
        done = true;
        if (stop) stop();
        handler(message);
      },
      options
    ).then(function (unlistenFn) {
      stop = unlistenFn;
      if (done) unlistenFn();
      return unlistenFn;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', { target: eventTarget(target), event: event, payload: payload });
  }

  function fetchChannelData(id) {
    return invoke('plugin:bridge|fetch_channel_data', { id: id });
  }

  var members = {
    pattern: Object.freeze({ pattern: 'brownfield' }),
    osName: osName,
    postMessage: postMessage,
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    convertFileSrc: convertFileSrc,
    fetchChannelData: fetchChannelData,
    event: Object.freeze({ listen: listen, once: once, unlisten: unlisten, emit: emit, emitTo: emitTo }),
    __runCallback: runCallback,
    __eventListeners: eventListeners,
  };
  try {
    Object.keys(members).forEach(function (name) {
      Object.defineProperty(bridge, name, { value: members[name], enumerable: name.indexOf('__') !== 0 });
    });
  } catch (e) {}
})();
