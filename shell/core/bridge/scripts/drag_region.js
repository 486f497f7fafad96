// Elements marked with data-ov-drag-region move the window: a primary-button press starts
// dragging, a double press toggles maximize. Controls inside a region stay usable: they
// block it unless they carry the attribute themselves. Values: "false" blocks, "deep" makes the
// whole subtree a handle, "" or "true" makes only the element itself one.
(function () {
  'use strict';
  var bridge = window.__ovBridge;
  if (!bridge || typeof bridge.invoke !== 'function') return;
  var attribute = 'data-ov-drag-region';
  var blockingNames = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  var blockingRoles = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

  function blocks(element) {
    if (blockingNames.indexOf(String(element.nodeName).toUpperCase()) !== -1) return true;
    if (element.isContentEditable) return true;
    var tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex !== '-1') return true;
    var role = element.getAttribute('role');
    return role !== null && blockingRoles.indexOf(role) !== -1;
  }

  function isHandle(path) {
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      // The composed path also holds shadow roots, the document and the window.
      if (!node || node.nodeType !== 1) continue;
      var value = node.getAttribute(attribute);
      if (value === null) {
        if (blocks(node)) return false;
        continue;
      }
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return i === 0;
      return false;
    }
    return false;
  }

  window.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!isHandle(event.composedPath())) return;
    event.preventDefault();
    event.stopPropagation();
    var command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    bridge.invoke(command).catch(function () {});
  });
})();
