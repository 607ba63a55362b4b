// The page side of Quillmoor's view runtime.
//
// The program sends batches of patches (the format is described in src/ui/protocol.h) to
// `window.quillmoor.apply`; this file applies them to the body and sends the user's clicks
// and typing back as messages. Markup is parsed only by the explicit "html" patch, and
// sanitized there first (purify.js, loaded before this file, defines DOMPurify).
(() => {
  'use strict';

  // A post's markup keeps what Markdown makes (headings, lists, tables, code, images,
  // links, details, classes) but nothing that could restyle, cover, reload or submit from
  // the app's page: scripts and handlers are gone already, these follow.
  const SANITIZE = Object.freeze({
    FORBID_TAGS: ['style', 'link', 'meta', 'base', 'form', 'input', 'button', 'select',
                  'option', 'optgroup', 'datalist', 'textarea', 'iframe', 'object', 'embed'],
    FORBID_ATTR: ['style'],
    RETURN_DOM_FRAGMENT: true,
  });
  const purify = window.DOMPurify;

  const nodes = new Map();       // id -> DOM node made by a patch
  const ID = Symbol('id');       // node -> its id
  const CLICK = Symbol('click'); // 'bubble' or 'stop' while the program listens for clicks
  const INPUT = Symbol('input'); // true while the program listens for input
  const KEY = Symbol('key');     // true while the program listens for keys pressed in it
  const SCROLL = Symbol('scroll'); // the last scroll report sent, while the program listens
  const SEQ = Symbol('seq');     // how many input events this node has sent
  const BLOCKS = Symbol('blocks'); // the top-level nodes of each block of html_blocks

  let painted = false;

  // A post's markup as nodes the page may show. Without the sanitizer it is not shown at all.
  function sanitized(html) {
    if (!purify || !purify.isSupported) throw new Error('DOMPurify is not loaded');
    return purify.sanitize(html, SANITIZE);
  }

  function post(message) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.quillmoor) handlers.quillmoor.postMessage(JSON.stringify(message));
  }

  function node(id) {
    return id === 0 ? document.body : nodes.get(id);
  }

  // A removed node and its descendants are never named again.
  function forget(n) {
    if (n[ID] !== undefined) nodes.delete(n[ID]);
    if (n[SCROLL] !== undefined) unwatchScroll(n);
    for (const child of n.childNodes) forget(child);
  }

  function made(id, n) {
    n[ID] = id;
    nodes.set(id, n);
  }

  // One function per patch; a patch naming a node that does not exist is skipped.
  const patches = {
    reset() {
      document.body.replaceChildren();
      document.body.removeAttribute('class');
      nodes.clear();
      for (const n of Array.from(scrollers)) unwatchScroll(n);
    },
    element(id, tag) {
      made(id, document.createElement(tag));
    },
    text(id, text) {
      made(id, document.createTextNode(text));
    },
    insert(parentId, id, beforeId) {
      const parent = node(parentId);
      const n = nodes.get(id);
      if (!parent || !n) return;
      const before = beforeId ? nodes.get(beforeId) : null;
      parent.insertBefore(n, before && before.parentNode === parent ? before : null);
    },
    remove(id) {
      const n = nodes.get(id);
      if (!n) return;
      n.remove();
      forget(n);
    },
    attr(id, name, value) {
      const n = nodes.get(id);
      if (n) n.setAttribute(name, value);
    },
    unattr(id, name) {
      const n = nodes.get(id);
      if (n) n.removeAttribute(name);
    },
    // The user's text wins over a value the program computed before it saw their latest
    // input event; setting an equal value is skipped so the caret stays where it is.
    value(id, value, seq) {
      const n = nodes.get(id);
      if (!n || (n[SEQ] || 0) > seq) return;
      if (n.value !== value) n.value = value;
    },
    disabled(id, on) {
      const n = nodes.get(id);
      if (n) n.disabled = on;
    },
    set_text(id, text) {
      const n = nodes.get(id);
      if (n) n.data = text;
    },
    html(id, html) {
      const n = nodes.get(id);
      if (!n) return;
      const fresh = sanitized(html);
      delete n[BLOCKS];
      for (const child of n.childNodes) forget(child);
      // Only the top-level nodes that differ from the new markup are replaced: a preview
      // re-rendered on every keystroke then makes the page lay out the block being typed
      // in, not the whole post.
      const incoming = Array.from(fresh.childNodes);
      const current = Array.from(n.childNodes);
      let head = 0;
      while (head < incoming.length && head < current.length &&
             current[head].isEqualNode(incoming[head])) head++;
      let tail = 0;
      while (tail < incoming.length - head && tail < current.length - head &&
             current[current.length - 1 - tail].isEqualNode(incoming[incoming.length - 1 - tail])) tail++;
      const before = tail > 0 ? current[current.length - tail] : null;
      for (const old of current.slice(head, current.length - tail)) old.remove();
      for (const added of incoming.slice(head, incoming.length - tail)) n.insertBefore(added, before);
    },
    // Each new block is sanitized on its own and its nodes take the place of the blocks it
    // replaces; the other blocks' nodes are not touched.
    html_blocks(id, at, count, blocks) {
      const n = nodes.get(id);
      if (!n) return;
      const fresh = blocks.map(sanitized);
      if (!n[BLOCKS]) {
        for (const child of n.childNodes) forget(child);
        n.replaceChildren();
        n[BLOCKS] = [];
      }
      const list = n[BLOCKS];
      const start = Math.min(at, list.length);
      const gone = list.splice(start, Math.min(count, list.length - start),
                               ...fresh.map((f) => Array.from(f.childNodes)));
      for (const old of gone) for (const child of old) child.remove();
      let before = null;
      for (let i = start + fresh.length; i < list.length && !before; i++) before = list[i][0] || null;
      for (const f of fresh) n.insertBefore(f, before);
    },
    listen(id, event, stop) {
      const n = nodes.get(id);
      if (!n) return;
      if (event === 'click') n[CLICK] = stop ? 'stop' : 'bubble';
      if (event === 'input') n[INPUT] = true;
      if (event === 'key') n[KEY] = true;
      if (event === 'scroll') watchScroll(n);
    },
    unlisten(id, event) {
      const n = nodes.get(id);
      if (!n) return;
      if (event === 'click') delete n[CLICK];
      if (event === 'input') delete n[INPUT];
      if (event === 'key') delete n[KEY];
      if (event === 'scroll') unwatchScroll(n);
    },
    body_class(classes) {
      if (classes) document.body.className = classes;
      else document.body.removeAttribute('class');
    },
    focus(id) {
      const n = nodes.get(id);
      if (n && n.isConnected) n.focus();
    },
    reveal(id) {
      const n = nodes.get(id);
      if (n && n.isConnected) n.scrollIntoView({ block: 'nearest' });
    },
  };

  // Scrolling lists. The program renders only the rows near a list's view and hears where
  // the list is: its scroll offset, its height, and the mean height of its children of
  // each `data-row` name, at most once a frame and only when any of it changed.
  const scrollers = new Set();
  const dueReports = new Set();
  const resized = typeof ResizeObserver === 'function'
    ? new ResizeObserver((entries) => { for (const e of entries) reportSoon(e.target); })
    : null;

  function watchScroll(n) {
    n[SCROLL] = '';
    scrollers.add(n);
    if (resized) resized.observe(n);
    reportSoon(n);
  }

  function unwatchScroll(n) {
    delete n[SCROLL];
    scrollers.delete(n);
    if (resized) resized.unobserve(n);
  }

  function scrollReport(n) {
    const sums = new Map();
    for (const child of n.children) {
      const name = child.dataset.row;
      if (!name) continue;
      const sum = sums.get(name) || { height: 0, count: 0 };
      sum.height += child.getBoundingClientRect().height;
      sum.count += 1;
      sums.set(name, sum);
    }
    let report = Math.round(n.scrollTop) + ' ' + Math.round(n.clientHeight);
    for (const [name, sum] of sums) report += ' ' + name + ':' + (sum.height / sum.count).toFixed(1);
    return report;
  }

  function sendReports() {
    for (const n of dueReports) {
      if (n[SCROLL] === undefined || !n.isConnected) continue;
      const report = scrollReport(n);
      if (report === n[SCROLL]) continue;
      n[SCROLL] = report;
      post({ type: 'event', node: n[ID], event: 'scroll', value: report });
    }
    dueReports.clear();
  }

  function reportSoon(n) {
    if (dueReports.size === 0) requestAnimationFrame(sendReports);
    dueReports.add(n);
  }

  document.addEventListener('scroll', (event) => {
    if (event.target[SCROLL] !== undefined) reportSoon(event.target);
  }, true);

  // The first row in view of each scrolled list, and where it is: rows rendered or
  // dropped above it by a batch must not move what the user is looking at.
  function anchors() {
    const found = [];
    for (const n of scrollers) {
      if (!n.isConnected || n.scrollTop === 0) continue;
      const top = n.getBoundingClientRect().top;
      for (const child of n.children) {
        if (!child.dataset.row) continue;
        const at = child.getBoundingClientRect().top - top;
        if (at + child.getBoundingClientRect().height <= 0) continue;
        found.push({ list: n, row: child, at });
        break;
      }
    }
    return found;
  }

  function keepAnchors(found) {
    for (const { list, row, at } of found) {
      if (row.parentNode !== list) continue;
      const moved = row.getBoundingClientRect().top - list.getBoundingClientRect().top - at;
      if (Math.abs(moved) >= 1) list.scrollTop += moved;
    }
  }

  // Focus and scrolling into view come last, once the batch has laid out the page.
  const LAST = new Set(['focus', 'reveal']);

  function applyPatch(op, args) {
    if (!Object.prototype.hasOwnProperty.call(patches, op)) return;
    try {
      patches[op](...args);
    } catch (error) {
      console.error('quillmoor: patch', op, 'failed:', error);
    }
  }

  function apply(batchText) {
    const batch = JSON.parse(batchText);
    const kept = scrollers.size > 0 ? anchors() : [];
    for (const [op, ...args] of batch) if (!LAST.has(op)) applyPatch(op, args);
    keepAnchors(kept);
    for (const [op, ...args] of batch) if (LAST.has(op)) applyPatch(op, args);
    for (const n of scrollers) reportSoon(n);
    if (!painted && document.body.childNodes.length > 0) {
      painted = true;
      // The second frame callback runs once the first frame with the content was painted.
      requestAnimationFrame(() => requestAnimationFrame(() => post({ type: 'painted' })));
    }
  }

  // Clicks bubble here, in the page: one event per ancestor the program listens on, up to
  // the first that stops the click.
  document.addEventListener('click', (event) => {
    for (let n = event.target; n && n !== document.body; n = n.parentNode) {
      const mode = n[CLICK];
      if (mode === undefined) continue;
      post({ type: 'event', node: n[ID], event: 'click' });
      if (mode === 'stop') {
        event.stopPropagation();
        break;
      }
    }
  });

  document.addEventListener('input', (event) => {
    const n = event.target;
    if (!n[INPUT]) return;
    n[SEQ] = (n[SEQ] || 0) + 1;
    post({ type: 'event', node: n[ID], event: 'input', value: String(n.value), seq: n[SEQ] });
  });

  // Panel borders. A handle names the CSS variable that holds the width of the panel before
  // it (`data-width-var`, set on the handle's parent); dragging the handle, or pressing an
  // arrow key on it, changes that width at once, within the panel's `min-width` and what the
  // last panel (the one that takes the rest) can give up. The program hears of the final
  // width once, on release, as the handle's input event: it stores it and renders it.
  const RESIZE_STEP = 16;
  let drag = null;

  function widthLimits(handle) {
    const panel = handle.previousElementSibling;
    const rest = handle.parentNode.lastElementChild;
    const width = panel.getBoundingClientRect().width;
    const spare = rest.getBoundingClientRect().width - (parseFloat(getComputedStyle(rest).minWidth) || 0);
    return { width, min: parseFloat(getComputedStyle(panel).minWidth) || 0, max: width + Math.max(0, spare) };
  }

  function resize(handle, limits, width) {
    const px = Math.round(Math.min(Math.max(width, limits.min), Math.max(limits.min, limits.max)));
    handle.parentNode.style.setProperty(handle.dataset.widthVar, px + 'px');
    return px;
  }

  function reportWidth(handle, px) {
    if (!handle[INPUT]) return;
    handle[SEQ] = (handle[SEQ] || 0) + 1;
    post({ type: 'event', node: handle[ID], event: 'input', value: String(px), seq: handle[SEQ] });
  }

  function resizeHandle(target) {
    const handle = target instanceof Element ? target.closest('[data-width-var]') : null;
    return handle && handle.previousElementSibling && handle[ID] !== undefined ? handle : null;
  }

  // A press that starts on something clicked rather than read (the stylesheet makes its
  // text unselectable) starts no selection either, wherever the pointer is dragged.
  let pressOnControl = false;
  document.addEventListener('pointerdown', (event) => {
    const target = event.target instanceof Element ? event.target : event.target.parentElement;
    pressOnControl = !!target && getComputedStyle(target).webkitUserSelect === 'none';
  }, true);
  document.addEventListener('selectstart', (event) => {
    if (pressOnControl) event.preventDefault();
  });
  document.addEventListener('pointerup', () => { pressOnControl = false; }, true);

  document.addEventListener('pointerdown', (event) => {
    const handle = resizeHandle(event.target);
    if (!handle || event.button !== 0) return;
    // A drag across the panels must not select their text: the press's default (which
    // starts a selection) is skipped, so the handle is focused here instead, and the page
    // selects nothing until the drag ends.
    event.preventDefault();
    handle.focus({ preventScroll: true });
    document.body.classList.add('resizing');
    drag = { handle, x: event.clientX, limits: widthLimits(handle), px: null };
    handle.setPointerCapture(event.pointerId);
  });

  document.addEventListener('pointermove', (event) => {
    if (!drag) return;
    drag.px = resize(drag.handle, drag.limits, drag.limits.width + event.clientX - drag.x);
  });

  function endDrag() {
    if (!drag) return;
    const { handle, px } = drag;
    drag = null;
    document.body.classList.remove('resizing');
    if (px !== null) reportWidth(handle, px);
  }
  document.addEventListener('pointerup', endDrag);
  document.addEventListener('pointercancel', endDrag);

  document.addEventListener('keydown', (event) => {
    const handle = resizeHandle(event.target);
    if (!handle || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    const limits = widthLimits(handle);
    const step = event.key === 'ArrowLeft' ? -RESIZE_STEP : RESIZE_STEP;
    reportWidth(handle, resize(handle, limits, limits.width + step));
  });

  // The keyboard shortcuts the program handles. The page's own default for them (saving
  // the page, for one) never runs.
  const SHORTCUTS = new Set(['Ctrl+S', 'Ctrl+N', 'Ctrl+F', 'Ctrl+1', 'Ctrl+2', 'Escape']);
  // The keys an element that listens for keys hears while it has the focus itself.
  const ELEMENT_KEYS = new Set(['ArrowUp', 'ArrowDown', 'Enter', 'Escape']);
  // What the keyboard can reach inside a dialog.
  const FOCUSABLE = 'button, input, textarea, select, a[href], [tabindex]:not([tabindex="-1"])';

  function shortcutName(event) {
    let name = '';
    if (event.code && /^Digit[0-9]$/.test(event.code)) {
      // Digits by their place on the keyboard: on a French layout the top row types "&".
      name = event.code.slice(5);
    } else if (event.key === 'Escape') {
      name = 'Escape';
    } else if (event.key && event.key.length === 1) {
      name = event.key.toUpperCase();
    } else {
      return '';
    }
    const parts = [];
    if (event.ctrlKey || event.metaKey) parts.push('Ctrl');
    if (event.altKey) parts.push('Alt');
    if (event.shiftKey) parts.push('Shift');
    parts.push(name);
    return parts.join('+');
  }

  // While a modal dialog is open, Tab and Shift+Tab go round the controls inside it; with
  // two open, inside the one shown above the other, the later.
  function keepFocusInDialog(event) {
    const dialogs = document.querySelectorAll('[aria-modal="true"]');
    if (dialogs.length === 0) return;
    const dialog = dialogs[dialogs.length - 1];
    const inside = Array.from(dialog.querySelectorAll(FOCUSABLE))
      .filter((n) => !n.disabled && n.getClientRects().length > 0);
    if (inside.length === 0) return;
    const first = inside[0];
    const last = inside[inside.length - 1];
    const current = document.activeElement;
    const within = dialog.contains(current);
    if (event.shiftKey && (!within || current === first || current === dialog)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (!within || current === last)) {
      event.preventDefault();
      first.focus();
    }
  }

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      keepFocusInDialog(event);
      return;
    }
    const target = event.target;
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (target && target[KEY] && plain && ELEMENT_KEYS.has(event.key)) {
      event.preventDefault();
      post({ type: 'event', node: target[ID], event: 'key', value: event.key });
    }
    const key = shortcutName(event);
    if (!SHORTCUTS.has(key)) return;
    event.preventDefault();
    post({ type: 'key', key });
  });

  Object.defineProperty(window, 'quillmoor', { value: Object.freeze({ apply }) });

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => post({ type: 'ready' }));
  } else {
    post({ type: 'ready' });
  }
})();
