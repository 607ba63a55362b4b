'use strict';
// The test page's side of the bridge: it speaks the app's page protocol ("ready",
// "event", apply(batchJson)) with a batch format of its own:
//   {"text": {"id": "text"}, "html": {"id": "html"}, "echo": true}

function post(message) {
  window.webkit.messageHandlers.quillmoor.postMessage(JSON.stringify(message));
}

window.quillmoor = {
  apply(batch) {
    const ops = JSON.parse(batch);
    for (const [id, text] of Object.entries(ops.text ?? {})) {
      document.getElementById(id).textContent = text;
    }
    for (const [id, html] of Object.entries(ops.html ?? {})) {
      const target = document.getElementById(id);
      target.innerHTML = html;
      // Registered after any handler attribute of the HTML, so its report comes last.
      for (const img of target.querySelectorAll('img')) {
        img.addEventListener('error', () => post({type: 'image-failed', id: img.id}));
      }
    }
    if (ops.echo) post({type: 'applied', batch});
  },
};

document.addEventListener('securitypolicyviolation', (e) => {
  post({type: 'blocked', directive: e.effectiveDirective});
});

document.addEventListener('click', (e) => {
  const target = e.target.closest('[data-event="click"]');
  if (target) post({type: 'event', event: 'click', node: target.id});
});

document.addEventListener('input', (e) => {
  if (e.target.dataset.event === 'input') {
    post({type: 'event', event: 'input', node: e.target.id, value: e.target.value});
  }
});

document.addEventListener('DOMContentLoaded', () => {
  post({type: 'ready', page: location.pathname, text: document.getElementById('text').textContent});
});
