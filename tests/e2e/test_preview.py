"""A post's markup in the real window: what could restyle, cover, reload or submit from the
app's page is dropped, what Markdown posts use is kept, and the app's own buttons stay where
they were and take the clicks."""

import base64
import time
import unittest

from harness import AppWindowTest, wait_for
from test_blog import PROJECT_FILE, post_file

DOT_PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
           "z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")

# Every hostile part would change the app: hide or move its buttons, lay a clickable cover
# over the window, reload the page in a loop, or put controls and frames into the preview.
HOSTILE_BODY = f"""\
<style>button {{ position: fixed !important; inset: 0 !important; opacity: 0 !important; }}
body {{ display: none !important; }}</style>

<meta http-equiv="refresh" content="0">

<link rel="stylesheet" href="https://example.invalid/app.css">

<base href="https://example.invalid/">

<div class="modal-backdrop" id="cover"></div>

<p id="styled" style="position: fixed; inset: 0; z-index: 9999">Styled</p>

<form action="https://example.invalid/"><input name="q" value="typed"><select><option>o</option></select><textarea>t</textarea><button>Send</button></form>

<iframe src="app://main/index.html"></iframe>

<object data="x"></object><embed src="x">

# Kept

| Name | Value |
|------|-------|
| a    | 1     |

```js
const kept = true;
```

<details><summary>More</summary>

Hidden text

</details>

![dot]({DOT_PNG})

[a link](https://example.com/page) and H<sub>2</sub>O, x<sup>2</sup>, <span class="note">classed</span>
"""


# The app's buttons outside the preview: their boxes, and whether each takes a click at
# its centre.
BUTTONS_JS = """
return Array.from(document.querySelectorAll('button'))
  .filter((b) => !b.closest('.panel-right'))
  .map((b) => {
    const r = b.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {text: b.textContent, box: [r.left, r.top, r.width, r.height],
            clickable: hit !== null && b.contains(hit)};
  });
"""


class PreviewSafety(AppWindowTest):
    project_prefix = "quillmoor-preview-"

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (queue / "calm.md").write_text(post_file("Calm", "Nothing to see."))
        (queue / "hostile.md").write_text(post_file("Hostile", HOSTILE_BODY))

    def select(self, title):
        self.app.row(title).click()
        self.app.wait_for_text(".editor-wrap .btn-primary", "Save changes")

    def test_markup_that_would_take_over_the_window_is_dropped_and_the_rest_kept(self):
        app = self.app
        self.select("Calm")
        app.wait_find(".preview-content p")
        buttons_before = app.script(BUTTONS_JS)
        self.assertTrue(any(b["clickable"] for b in buttons_before), buttons_before)
        app.script("window.marker = 1;")

        self.select("Hostile")
        app.wait_find(".preview-content table")
        # A refresh tag with a delay of 0 would have replaced the page by now.
        time.sleep(1.5)
        self.assertEqual(app.script("return window.marker || null;"), 1, "the page was reloaded")

        dropped = "style, link, meta, base, form, input, select, option, textarea, button, iframe, " \
                  "object, embed, [style]"
        self.assertEqual(app.script(f"return document.querySelectorAll("
                                    f"'.preview-content :is({dropped})').length;"), 0)
        self.assertEqual(app.script("return document.querySelectorAll('style, base, meta[http-equiv]')"
                                    ".length;"), 1, "only the app's stylesheet")
        self.assertEqual(app.text(".preview-content #styled"), "Styled", "the text stays")
        self.assertEqual(app.script("return getComputedStyle(document.body).display;"), "block")

        kept = {
            "table": ".preview-content table td",
            "code block": ".preview-content pre code.language-js",
            "details": ".preview-content details summary",
            "image": ".preview-content img[alt='dot']",
            "link": ".preview-content a[href='https://example.com/page']",
            "sub": ".preview-content sub",
            "sup": ".preview-content sup",
            "class": ".preview-content span.note",
        }
        for what, css in kept.items():
            with self.subTest(kept=what):
                self.assertTrue(app.find_all(css), css)
        self.assertEqual(app.text(".preview-content td", 1), "1")
        self.assertEqual(app.text(".preview-content pre code"), "const kept = true;")
        wait_for(lambda: app.script("const i = document.querySelector('.preview-content img');"
                                    "return i.complete && i.naturalWidth === 1;"), what="the image")

        # The app's own class puts the cover inside the preview box, not over the window.
        inside = app.script("""
            const box = document.querySelector('.preview-content').getBoundingClientRect();
            const r = document.getElementById('cover').getBoundingClientRect();
            return r.left >= box.left && r.top >= box.top && r.right <= box.right
                && r.bottom <= box.bottom;""")
        self.assertTrue(inside, "the cover reaches outside the preview")
        self.assertEqual(app.script(BUTTONS_JS), buttons_before)

        app.click(".panel-center .mode-tabs .tab", text="+ New post")
        app.wait_find(".preview-empty")


class LocalImages(AppWindowTest):
    """Images of the project folder show in the preview; nothing outside it is served."""

    project_prefix = "quillmoor-images-"

    def fill_project(self, project):
        png = base64.b64decode(DOT_PNG.split(",", 1)[1])
        self.outside = project.parent / (project.name + "-outside.png")
        self.outside.write_bytes(png)
        self.addCleanup(self.outside.unlink, missing_ok=True)
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (queue.parent / "img").mkdir()
        (queue.parent / "img" / "dot.png").write_bytes(png)
        (project / "static").mkdir()
        (project / "static" / "site.png").write_bytes(png)
        body = ("![beside](../img/dot.png)\n\n![site](/site.png)\n\n"
                "![passwd](../../etc/passwd)\n\n"
                f'<img alt="escape" src="/_local/..%2F{self.outside.name}">\n\n'
                '<img alt="srcset" src="/missing.png" srcset="../img/dot.png 1x, /site.png 2x">\n\n'
                '{{< figure src="../img/dot.png" caption="Figure" >}}\n')
        (queue / "pictures.md").write_text(post_file("Pictures", body))

    def test_local_images_load_and_paths_out_of_the_project_do_not(self):
        app = self.app
        app.row("Pictures").click()
        app.wait_find(".preview-content img[alt='escape']")
        widths_js = """
            const images = Array.from(document.querySelectorAll('.preview-content img'));
            if (!images.every((i) => i.complete)) return null;
            return Object.fromEntries(images.map((i) => [i.alt, i.naturalWidth]));"""
        widths = wait_for(lambda: app.script(widths_js), what="the images to settle")
        self.assertEqual(widths, {"beside": 1, "site": 1, "passwd": 0, "escape": 0, "srcset": 1,
                                  "Figure": 1})
        self.assertEqual(app.text(".preview-content figure figcaption"), "Figure")


LONG_BODY = "\n\n".join(
    [f"## Part {i}\n\nParagraph {i} with *some* text and a [link](https://example.com/{i})."
     for i in range(30)]
    + ["- one\n- two", "```\ncode\n\nmore code\n```", "| a | b |\n|---|---|\n| 1 | 2 |", "The end."])

# Sets the editor's text as typing would, then waits for the preview to change and returns
# its markup (a batch changes it at once).
EDIT_JS = """
const [text, done] = [arguments[0], arguments[arguments.length - 1]];
const editor = document.querySelector('.md-editor');
const content = document.querySelector('.preview-content');
const before = content.innerHTML;
editor.value = text;
editor.dispatchEvent(new Event('input', {bubbles: true}));
const started = performance.now();
(function check() {
  if (content.isConnected && content.innerHTML !== before) return done(content.innerHTML);
  if (performance.now() - started > 10000) return done(null);
  setTimeout(check, 20);
})();
"""


class IncrementalPreview(AppWindowTest):
    """Edits replace only the blocks they change, and the page then shows what a fresh
    preview of the same text shows."""

    project_prefix = "quillmoor-blocks-"

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (queue / "long.md").write_text(post_file("Long", LONG_BODY))
        (queue / "short.md").write_text(post_file("Short", "Short post."))

    def edit(self, text):
        html = self.app.driver.execute_async_script(EDIT_JS, text)
        self.assertIsNotNone(html, "the preview did not change")
        return html

    def test_edited_blocks_show_as_a_fresh_preview_of_the_same_text(self):
        app = self.app
        app.row("Long").click()
        app.wait_find(".preview-content table")
        original = app.value(".md-editor")

        edits = [
            (original.replace("Paragraph 10 with", "Paragraph 10, edited, with"), "10, edited,"),
            (original.replace("## Part 20\n\n", ""), "Part 29"),
            (original.replace("Paragraph 5 with", "<div class=\"box\">\n\nParagraph 5 with")
             .replace("The end.", "</div>\n\nThe end."), "Part 29"),
            (original.replace("- two", "- two\n\n- three"), "three"),
            (original.replace("more code", "more code\n\nParagraph in code"), "Paragraph in code"),
        ]
        for text, expected in edits:
            with self.subTest(expected=expected):
                shown = self.edit(text)
                # Another post, then this one again: its draft is previewed afresh.
                app.row("Short").click()
                app.wait_for_text(".preview-content p", "Short post.")
                app.row("Long").click()
                fresh = wait_for(lambda: app.script(
                    "const c = document.querySelector('.preview-content');"
                    "return c && c.textContent.includes(arguments[0]) ? c.innerHTML : null;",
                    expected), what="the fresh preview")
                self.assertEqual(shown, fresh)
        # An edit leaves the nodes of the other blocks in place.
        self.edit(original + "\n\nAdded at the end.")
        app.script("document.querySelectorAll('.preview-content h2')[3].dataset.kept = 'yes';")
        self.edit(original.replace("The end.", "The very end."))
        self.assertEqual(app.script("return document.querySelectorAll("
                                    "'.preview-content h2[data-kept]').length;"), 1)


if __name__ == "__main__":
    unittest.main()
