// Runs the page-start scripts (files of <dir>, in name order) in a stand-in window under node and
// checks what they do: the transport and its fallback, read-only objects, events, the link
// interception and the drag regions. Usage: node page_scripts_check.js <dir> <bridge key>
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [dir, key] = process.argv.slice(2);
const sources = fs
  .readdirSync(dir)
  .filter((f) => f.endsWith('.js'))
  .sort()
  .map((f) => fs.readFileSync(path.join(dir, f), 'utf8'));
const endpoint = 'ov-bridge://localhost/';
const pending = () => new Promise(() => {});

// A document with the scripts loaded. `fetch` answers the transport's requests; `channel` false
// leaves the engine's message channel out.
function load({ fetch, channel = true } = {}) {
  const doc = { listeners: {}, fetches: [], posted: [] };
  const sandbox = {
    URL,
    crypto: require('crypto').webcrypto,
    addEventListener(type, fn, capture) {
      (doc.listeners[type] = doc.listeners[type] || []).push({ fn, capture });
    },
  };
  if (fetch) {
    sandbox.fetch = (url, init) => {
      doc.fetches.push({ url, init });
      return fetch(url, init);
    };
  }
  if (channel) sandbox.webkit = { messageHandlers: { ovIpc: { postMessage: (s) => doc.posted.push(s) } } };
  doc.context = vm.createContext(sandbox);
  vm.runInContext('var window = this; this.Node = class Node {};', doc.context);
  for (const source of sources) vm.runInContext(source, doc.context);
  doc.window = vm.runInContext('window', doc.context);
  doc.bridge = doc.window.__ovBridge;
  return doc;
}

function response(status, value) {
  return Promise.resolve({
    status,
    json: () => Promise.resolve(value),
    text: () => Promise.resolve(String(value)),
  });
}

async function transport() {
  const ok = load({ fetch: () => response(200, 'Ombrevalline') });
  assert.strictEqual(await ok.bridge.invoke('plugin:window|title'), 'Ombrevalline');
  const sent = ok.fetches[0];
  assert.strictEqual(sent.url, endpoint + 'plugin%3Awindow%7Ctitle');
  assert.strictEqual(sent.init.method, 'POST');
  assert.strictEqual(sent.init.body, '{}');
  assert.strictEqual(sent.init.headers['Ov-Bridge-Key'], key);
  assert.match(sent.init.headers['Ov-Callback'], /^\d+$/);
  assert.match(sent.init.headers['Ov-Error'], /^\d+$/);

  const refused = load({ fetch: () => response(403, 'Command x not allowed by ACL') });
  await assert.rejects(refused.bridge.invoke('x', { a: 1 }), (e) => e === 'Command x not allowed by ACL');

  // Endpoint unreachable: the same command goes over the message channel; the host answers it
  // by running __runCallback in the page.
  const fallback = load({ fetch: () => Promise.reject(new TypeError('network')) });
  const call = fallback.bridge.invoke('plugin:app|version', { a: [1] });
  await new Promise((r) => setImmediate(r));
  assert.strictEqual(fallback.posted.length, 1);
  const message = JSON.parse(fallback.posted[0]);
  assert.deepStrictEqual(
    { cmd: message.cmd, payload: message.payload, key: message.key },
    { cmd: 'plugin:app|version', payload: { a: [1] }, key }
  );
  fallback.bridge.__runCallback(message.callback, '0.1.0');
  fallback.bridge.__runCallback(message.error, 'late');  // one-shot: ignored
  assert.strictEqual(await call, '0.1.0');

  const isolated = load({ channel: false });
  await assert.rejects(isolated.bridge.invoke('x'), /the bridge cannot be reached/);
}

function readOnly() {
  const doc = load();
  const w = doc.window;
  const bridge = doc.bridge;
  vm.runInContext('window.__ovBridge = {}; window.__ovShell = false; window.ipc = null;', doc.context);
  assert.strictEqual(w.__ovBridge, bridge);
  assert.strictEqual(w.__ovShell, true);
  assert.ok(Object.isFrozen(w.ipc));
  assert.strictEqual(bridge.metadata.currentWindow.label, 'main');
  assert.strictEqual(bridge.metadata.currentWebview.label, 'main');
  assert.strictEqual(bridge.pattern.pattern, 'brownfield');
  assert.ok(Object.isFrozen(bridge.pattern));
  assert.strictEqual(bridge.osName, 'linux');
  assert.deepStrictEqual({ ...bridge.path }, { sep: '/', delimiter: ':' });
  assert.deepStrictEqual({ ...bridge.extensions }, {});
  assert.strictEqual(bridge.convertFileSrc('/a b.png'), 'asset://localhost/%2Fa%20b.png');
}

async function events() {
  let nextId = 9;
  const doc = load({ fetch: () => response(200, nextId++) });
  const heard = [];
  const stop = await doc.bridge.event.listen('file-drop', (e) => heard.push(e.payload));
  const handler = JSON.parse(doc.fetches[0].init.body).handler;
  assert.deepStrictEqual(JSON.parse(doc.fetches[0].init.body).target, { kind: 'Any' });
  doc.bridge.__runCallback(handler, { event: 'file-drop', id: 9, payload: 1 });
  doc.bridge.__runCallback(handler, { event: 'file-drop', id: 9, payload: 2 });
  await stop();
  assert.deepStrictEqual(JSON.parse(doc.fetches[1].init.body), { event: 'file-drop', eventId: 9 });
  doc.bridge.__runCallback(handler, { event: 'file-drop', id: 9, payload: 3 });
  assert.deepStrictEqual(heard, [1, 2]);
}

function node(doc, name, props = {}) {
  const n = vm.runInContext('new Node()', doc.context);
  return Object.assign(n, { nodeName: name, nodeType: 1 }, props);
}

function linkInterception() {
  const doc = load({ fetch: pending });
  const clicks = doc.listeners.click;
  assert.strictEqual(clicks.length, 1);
  assert.ok(!clicks[0].capture);
  const cases = [
    ['target _blank https', { target: '_blank', href: 'https://example.com/a?b#c' }, {}, true],
    ['ctrl click', { href: 'http://example.com/' }, { ctrlKey: true }, true],
    ['shift click', { href: 'http://example.com/' }, { shiftKey: true }, true],
    ['mailto', { target: '_blank', href: 'mailto:a@b.c' }, {}, true],
    ['tel', { target: '_blank', href: 'tel:+123' }, {}, true],
    ['plain click', { href: 'https://example.com/' }, {}, false],
    ['named target', { target: 'other', href: 'https://example.com/' }, {}, false],
    ['capital _BLANK', { target: '_BLANK', href: 'https://example.com/' }, {}, false],
    ['middle button', { target: '_blank', href: 'https://example.com/' }, { button: 1 }, false],
    ['alt', { target: '_blank', href: 'https://example.com/' }, { altKey: true }, false],
    ['meta', { target: '_blank', href: 'https://example.com/' }, { metaKey: true }, false],
    ['already prevented', { target: '_blank', href: 'https://example.com/' }, { defaultPrevented: true }, false],
    ['ftp', { target: '_blank', href: 'ftp://example.com/' }, {}, false],
    ['no href', { target: '_blank', href: '' }, {}, false],
    ['unparsable href', { target: '_blank', href: 'http://[' }, {}, false],
  ];
  for (const [name, anchor, modifiers, taken] of cases) {
    const a = node(doc, 'a', anchor);
    const inner = node(doc, 'IMG');
    const before = doc.fetches.length;
    const event = Object.assign(
      { button: 0, defaultPrevented: false, composedPath: () => [inner, a, node(doc, 'BODY')] },
      modifiers
    );
    const wasPrevented = event.defaultPrevented;
    event.preventDefault = () => (event.defaultPrevented = true);
    clicks[0].fn(event);
    assert.strictEqual(event.defaultPrevented && !wasPrevented, taken, name);
    assert.strictEqual(doc.fetches.length - before, taken ? 1 : 0, name);
    if (taken) {
      const sent = doc.fetches[doc.fetches.length - 1];
      assert.strictEqual(sent.url, endpoint + encodeURIComponent('plugin:opener|open_url'), name);
      assert.strictEqual(JSON.parse(sent.init.body).url, new URL(anchor.href).href, name);
    }
  }
}

function dragRegions() {
  const doc = load({ fetch: pending });
  const press = doc.listeners.mousedown[0].fn;
  const el = (name, attrs = {}, extra = {}) =>
    node(doc, name, { getAttribute: (n) => (n in attrs ? attrs[n] : null), ...extra });
  const region = (value) => el('DIV', { 'data-ov-drag-region': value });
  const cases = [
    ['deep region', () => [region('deep')], 1, 'start_dragging'],
    ['child of deep region', () => [el('SPAN'), region('deep')], 1, 'start_dragging'],
    ['double press', () => [region('')], 2, 'internal_toggle_maximize'],
    ['true region itself', () => [region('true')], 1, 'start_dragging'],
    ['child of shallow region', () => [el('SPAN'), region('')], 1, null],
    ['button in region', () => [el('BUTTON'), region('deep')], 1, null],
    ['marked button', () => [el('BUTTON', { 'data-ov-drag-region': '' }), region('deep')], 1, 'start_dragging'],
    ['focusable', () => [el('SPAN', { tabindex: '0' }), region('deep')], 1, null],
    ['tabindex -1', () => [el('SPAN', { tabindex: '-1' }), region('deep')], 1, 'start_dragging'],
    ['role button', () => [el('SPAN', { role: 'button' }), region('deep')], 1, null],
    ['editable', () => [el('SPAN', {}, { isContentEditable: true }), region('deep')], 1, null],
    ['false inside deep', () => [el('SPAN'), region('false'), region('deep')], 1, null],
    ['triple press', () => [region('deep')], 3, null],
    ['no region', () => [el('SPAN'), el('BODY')], 1, null],
  ];
  for (const [name, pathOf, detail, command] of cases) {
    const before = doc.fetches.length;
    let stopped = false;
    const event = {
      button: 0,
      detail,
      composedPath: pathOf,
      preventDefault() {},
      stopPropagation: () => (stopped = true),
    };
    press(event);
    assert.strictEqual(stopped, command !== null, name);
    const sent = doc.fetches.slice(before).map((f) => decodeURIComponent(f.url.slice(endpoint.length)));
    assert.deepStrictEqual(sent, command ? ['plugin:window|' + command] : [], name);
  }
  press({ button: 2, detail: 1, composedPath: () => [region('deep')] });
}

(async () => {
  await transport();
  readOnly();
  await events();
  linkInterception();
  dragRegions();
  console.log('page scripts ok');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
