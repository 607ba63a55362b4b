#!/usr/bin/env python3
"""Keystroke-to-preview latency of the blog editor, in the real window under Xvfb.

    bench/preview_latency.py BUILD_DIR

A project of 100,000 blog posts (about 4 KB each, spread over content/{fr,en}/{queue,blog})
is generated in a temporary folder, the program opens it, and a post of 5,000 words is
found with the list's filter and selected, which opens it in the editor; the filter is cleared
again, so the whole list stands beside the editor. A script injected through WebDriver
then types into the editor one character at a time: for each keystroke it notes the time,
inserts the character at the end of the text as the browser does for a key press (which
fires the `input` event) and waits, through a MutationObserver, until the preview shows
the new text. The keystrokes run one after the
other from the page, with a short pause between them as a fast typist would leave.

Printed: median, p95 and max of the time to the preview's DOM update, the same for the
next animation frame after it, and the number of keystrokes. The goal is a p95 of the time
to the DOM update under one frame at 120 Hz (8 ms); it is reported, not asserted.

QUILLMOOR_BENCH_KEYSTROKES (300), QUILLMOOR_BENCH_GAP_MS (40) and QUILLMOOR_BENCH_POSTS
(100000) change the run.
"""

import json
import os
import random
import shutil
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

POSTS = int(os.environ.get("QUILLMOOR_BENCH_POSTS", "100000"))
KEYSTROKES = int(os.environ.get("QUILLMOOR_BENCH_KEYSTROKES", "300"))
GAP_MS = float(os.environ.get("QUILLMOOR_BENCH_GAP_MS", "40"))
WARMUP = 20
STEP_TIMEOUT_MS = 2000
GOAL_MS = 8.0  # one frame at 120 Hz

BIG_TITLE = "The long read: five thousand words"
BIG_FILE = "the-long-read.md"

WORDS = ("writing reader careful markdown preview latency table garden river window "
         "morning project language quiet number letter paper simple useful bright "
         "travel market engine summer winter structure pattern history future detail").split()


def front_matter(title, description, date, lang, status):
    return (f'---\ntitle: "{title}"\ndescription: "{description}"\ndate: "{date}"\n'
            f'author: "Bench"\ntags: ["bench"]\nlang: "{lang}"\nstatus: "{status}"\n---\n\n')


def prose(rng, words):
    """`words` words of sentences, with the odd bit of inline Markdown."""
    out = []
    for i in range(words):
        word = rng.choice(WORDS)
        if i % 97 == 13:
            word = f"**{word}**"
        elif i % 61 == 7:
            word = f"*{word}*"
        elif i % 151 == 31:
            word = f"[{word}](https://example.com/{word})"
        elif i % 89 == 5:
            word = f"`{word}`"
        out.append(word)
        if i % 14 == 13:
            out[-1] += "."
    return " ".join(out) + "."


def long_body(rng, total_words=5000):
    """A body of about `total_words` words: sections with paragraphs, a list, a quote,
    a code block and a table here and there, ending with a plain paragraph so typed
    text lands in it."""
    parts, written, section = [], 0, 0
    while written < total_words:
        section += 1
        parts.append(f"## Section {section}")
        for _ in range(3):
            parts.append(prose(rng, 80))
            written += 80
        if section % 3 == 0:
            parts.append("\n".join(f"- {prose(rng, 8)}" for _ in range(5)))
            written += 40
        if section % 4 == 0:
            parts.append("> " + prose(rng, 30))
            written += 30
        if section % 5 == 0:
            parts.append("```\nfor line in lines:\n    print(line)\n```")
        if section % 6 == 0:
            parts.append("| Name | Value |\n| --- | --- |\n" +
                         "\n".join(f"| {rng.choice(WORDS)} | {i} |" for i in range(6)))
    parts.append("Typed here: ")
    return "\n\n".join(parts)


def generate_project(root, count):
    """`count` posts of about 4 KB over the four blog lists, and the long post in the
    French queue, which is the list the program shows first."""
    rng = random.Random(7)
    langs = ("fr", "en")
    for lang in langs:
        for folder in ("queue", "blog"):
            (root / "content" / lang / folder).mkdir(parents=True, exist_ok=True)
    body = prose(rng, 500)  # about 4 KB with the header; the text does not matter here
    for i in range(count):
        lang = langs[i % 2]
        folder, status = ("queue", "draft") if i % 4 < 2 else ("blog", "published")
        text = (front_matter(f"Post number {i}: a title of an ordinary length",
                             f"What post {i} is about, in a sentence.",
                             f"2024-05-{i % 28 + 1:02d}", lang, status)
                + f"# Post number {i}\n\n{body}\n")
        (root / "content" / lang / folder / f"post-{i}.md").write_text(text)
    big = front_matter(BIG_TITLE, "A very long post.", "2024-06-01", "fr", "draft") + long_body(rng)
    (root / "content" / "fr" / "queue" / BIG_FILE).write_text(big)
    return big


# Runs the keystrokes in the page and leaves the outcome in window.quillmoorBench.
MEASURE_JS = r"""
const [keystrokes, warmup, gapMs, stepTimeoutMs] = arguments;
const editor = document.querySelector('.md-editor');
const panel = document.querySelector('.panel-right');
const state = { dom: [], frame: [], timeouts: 0, done: false, error: null };
window.quillmoorBench = state;
const letters = 'abcdefghijklmnopqrstuvwxyz';
let typed = '';
editor.focus();
editor.setSelectionRange(editor.value.length, editor.value.length);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The last block of the preview holds the typed text; the keystroke is shown once it
// ends with everything typed so far.
function shown() {
  const content = panel.querySelector('.preview-content');
  const last = content && content.lastElementChild;
  return !!last && last.textContent.endsWith(typed);
}

function keystroke(i) {
  return new Promise((resolve) => {
    let start = 0;
    let timer = 0;
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      const dom = performance.now() - start;
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => resolve({ dom, frame: performance.now() - start }));
    });
    observer.observe(panel, { childList: true, subtree: true, characterData: true });
    timer = setTimeout(() => { observer.disconnect(); resolve(null); }, stepTimeoutMs);
    const key = letters[i % letters.length];
    typed += key;
    start = performance.now();
    // A typed character goes through the editing command a keystroke uses: it edits the
    // text at the caret and fires the input event itself. Replacing the whole value
    // instead would make the page lay out all of the editor's text again each time.
    if (!document.execCommand('insertText', false, key)) {
      editor.value = editor.value + key;
      editor.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
}

(async () => {
  try {
    for (let i = 0; i < warmup + keystrokes; i++) {
      const result = await keystroke(i);
      if (i >= warmup) {
        if (result) {
          state.dom.push(result.dom);
          state.frame.push(result.frame);
        } else {
          state.timeouts++;
        }
      }
      await pause(gapMs);
    }
  } catch (error) {
    state.error = String(error);
  }
  state.done = true;
})();
"""


def percentile(sorted_values, fraction):
    """Nearest-rank percentile of an ascending list."""
    rank = max(1, -(-len(sorted_values) * fraction // 1))
    return sorted_values[int(rank) - 1]


def summary(name, values):
    values = sorted(values)
    return (f"{name:<18} median {percentile(values, 0.5):6.2f} ms   p95 {percentile(values, 0.95):6.2f} ms"
            f"   max {values[-1]:6.2f} ms")


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    binary = build / "quillmoor"
    if not binary.is_file():
        print(f"preview_latency: {binary} is not built; skipping")
        return 0
    try:
        from harness import App, wait_for
    except ImportError as error:
        print(f"preview_latency: the end-to-end harness cannot load ({error}); skipping")
        return 0
    for tool in ("WebKitWebDriver", "Xvfb"):
        if shutil.which(tool) is None:
            print(f"preview_latency: {tool} is missing; skipping")
            return 0

    work = Path(tempfile.mkdtemp(prefix="quillmoor-bench-"))
    try:
        project = work / "blog"
        began = time.monotonic()
        big = generate_project(project, POSTS)
        print(f"project: {POSTS} posts + 1 of {len(big.split())} words ({len(big) // 1024} KB),"
              f" generated in {time.monotonic() - began:.1f} s")

        config = {"project_path": str(project), "provider": "DeepSeek", "api_key": None}
        with App(binary, config=config, env={"QUILLMOOR_LOG": "warn"}, timeout=120) as app:
            # The list renders only the rows near its view: the filter brings the long post's
            # row there, and the page finds it.
            filter_js = ("const f = document.querySelector('.list-filter');"
                         "if (!f) return false; f.value = arguments[0];"
                         "f.dispatchEvent(new Event('input', {bubbles: true})); return true;")
            wait_for(lambda: app.script(filter_js, BIG_TITLE), 120, "the list's filter")
            clicked = wait_for(lambda: app.script(
                "for (const t of document.querySelectorAll('.panel-left .post-item-title'))"
                "  if (t.textContent === arguments[0]) { t.parentNode.click(); return true; }"
                "return false;", BIG_TITLE), 120, "the long post's row")
            assert clicked
            wait_for(lambda: app.script(
                "const e = document.querySelector('.md-editor');"
                "const c = document.querySelector('.preview-content');"
                "return !!e && e.value === arguments[0] && !!c && c.textContent.includes('Section 20');",
                big), 60, "the long post in the editor and the preview")
            # Typing then happens beside the whole list, as it would.
            app.script(filter_js, "")
            wait_for(lambda: app.script(
                "return document.querySelectorAll('.panel-left .post-item').length > 1;"),
                30, "the whole list back")

            app.script(MEASURE_JS, KEYSTROKES, WARMUP, GAP_MS, STEP_TIMEOUT_MS)
            expected = (WARMUP + KEYSTROKES) * (GAP_MS + STEP_TIMEOUT_MS) / 1000 + 60
            state = wait_for(lambda: (s := app.script("return window.quillmoorBench;")) and s["done"] and s,
                             expected, "the keystrokes to finish")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if state["error"]:
        print(f"preview_latency: the measuring script failed: {state['error']}")
        return 1
    if not state["dom"]:
        print(f"preview_latency: no keystroke reached the preview ({state['timeouts']} timed out)")
        return 1
    # Other work on the machine shows up in these figures; the load says how much there was.
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the end")
    print(summary("input -> DOM", state["dom"]))
    print(summary("input -> frame", state["frame"]))
    p95 = percentile(sorted(state["dom"]), 0.95)
    print(f"keystrokes {len(state['dom'])} measured, {state['timeouts']} timed out"
          f" (> {STEP_TIMEOUT_MS} ms), {WARMUP} warm-up; gap {GAP_MS:g} ms")
    print(f"goal: keystroke -> preview p95 < {GOAL_MS:g} ms (one 120 Hz frame): "
          f"{'met' if p95 < GOAL_MS else 'missed'} ({p95:.2f} ms)")
    # The row of the table that `make bench` prints at its end.
    print(f"| keystroke -> preview, {len(big.split()):,}-word post, p95 | {p95:.1f} ms (median "
          f"{percentile(sorted(state['dom']), 0.5):.1f}) | one frame | - | < {GOAL_MS:g} ms: "
          f"{'met' if p95 < GOAL_MS else 'NOT MET'} |")
    print(json.dumps({"median_ms": round(percentile(sorted(state['dom']), 0.5), 3),
                      "p95_ms": round(p95, 3), "max_ms": round(max(state["dom"]), 3),
                      "count": len(state["dom"]), "timeouts": state["timeouts"]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
