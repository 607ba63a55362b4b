"""The window at 1024 x 700: the preview's meta line and its social cards wrap rather than
cut anything off, and dragging across the window (a panel border, the list) selects no text.

With QUILLMOOR_E2E_SCREENSHOTS naming a folder, each layout checked is also saved there as a
picture of the window."""

import os
import unittest
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains

from harness import AppWindowTest, wait_for

WIDTH, HEIGHT = 1024, 700

LONG_FR = "Comment nous avons divisé par trois le temps de revue des demandes de fusion"
LONG_EN = "How we cut the review time of our merge requests by three in six months"
X_TEXT = "x" * 283  # over the limit: its counter says so, at its longest
SOCIAL = ('{"linkedin": "Lisez notre article sur la revue de code automatisée.", '
          f'"twitter": "{X_TEXT}"}}')


def post(title, lang, words):
    body = " ".join(["mot"] * words)
    return (f'---\ntitle: "{title}"\ndescription: "A"\ndate: "2025-01-10"\nlang: "{lang}"\n'
            f'status: "draft"\n---\n\n{body}\n')


# Every element of the meta line and of the social cards, and whether it lies inside the
# box of its container and shows all of its own content.
OVERFLOWS = """
const found = [];
const inside = (child, box) => {
  const r = child.getBoundingClientRect();
  return r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
};
const contentBox = (element) => {
  const r = element.getBoundingClientRect();
  const s = getComputedStyle(element);
  const left = r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft);
  const right = r.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight);
  return { left, right };
};
const check = (container) => {
  const box = contentBox(container);
  for (const child of container.children) {
    const name = child.className || child.tagName;
    if (!inside(child, box)) found.push(`${name} leaves ${container.className}`);
    if (child.scrollWidth > child.clientWidth + 1 && child.clientWidth > 0)
      found.push(`${name} cuts its text`);
  }
};
const panel = document.querySelector('.panel-right');
if (panel.scrollWidth > panel.clientWidth + 1) found.push('the preview scrolls sideways');
// The post's text keeps its whole height, so the panel scrolls to it and no box of its own.
const content = document.querySelector('.preview-content');
if (content && content.scrollHeight > content.clientHeight + 1)
  found.push(`the post's text is squeezed to ${content.clientHeight}px`);
for (const selector of ['.preview-meta', '.social-section', '.social-card', '.social-card-header'])
  for (const container of document.querySelectorAll(selector)) {
    if (!inside(container, contentBox(container.parentElement)))
      found.push(`${container.className} leaves ${container.parentElement.className}`);
    check(container);
  }
return found;
"""

# Scrolls the preview's first paragraph into view and gives its first word and the middle
# of that word in window coordinates.
FIRST_WORD = """
const paragraph = document.querySelector('.preview-content p');
paragraph.scrollIntoView({block: 'start'});
const text = paragraph.firstChild;
const word = text.textContent.match(/\\S+/);
const range = document.createRange();
range.setStart(text, word.index);
range.setEnd(text, word.index + word[0].length);
const r = range.getBoundingClientRect();
return {text: word[0], x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
"""


class NarrowWindow(AppWindowTest):
    project_prefix = "quillmoor-narrow-"
    api_key = None

    def fill_project(self, project):
        fr = project / "content" / "fr" / "queue"
        en = project / "content" / "en" / "queue"
        fr.mkdir(parents=True)
        en.mkdir(parents=True)
        (project / "content" / "fr" / "blog").mkdir(parents=True)
        (fr / "revue.md").write_text(post(LONG_FR, "fr", 1234))
        (fr / "revue.social.json").write_text(SOCIAL)
        (en / "revue.md").write_text(post(LONG_EN, "en", 10))
        (fr / "seul.md").write_text(post("Un article sans traduction", "fr", 12345))
        (fr / "seul.social.json").write_text(SOCIAL)
        linkedin = project / "content" / "fr" / "linkedin" / "queue"
        linkedin.mkdir(parents=True)
        (linkedin / "2025-01-10-revue.md").write_text(
            f'---\ntopic: "{LONG_FR}"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\n'
            + " ".join(["mot"] * 120) + "\n")

    def resize(self, app):
        app.set_window_size(WIDTH, HEIGHT)
        # Without a window manager the size asked for is the inner size; allow for a frame.
        inner = app.inner_size()
        if inner != (WIDTH, HEIGHT):
            app.set_window_size(2 * WIDTH - inner[0], 2 * HEIGHT - inner[1])
        wait_for(lambda: app.inner_size() == (WIDTH, HEIGHT), what=f"a {WIDTH}x{HEIGHT} window")

    def shoot(self, app, name):
        folder = os.environ.get("QUILLMOOR_E2E_SCREENSHOTS")
        if folder:
            Path(folder).mkdir(parents=True, exist_ok=True)
            app.driver.save_screenshot(str(Path(folder) / f"{name}.png"))

    def test_nothing_is_cut_off_at_1024_by_700(self):
        app = self.app
        self.resize(app)
        cases = [
            ("pair", LONG_FR, "Other language: " + LONG_EN),
            ("translate", "Un article sans traduction", "Translate to EN"),
        ]
        for _ in range(2):
            theme = app.body_class() or "system"
            for name, title, link in cases:
                with self.subTest(post=name, theme=theme):
                    app.row(title).click()
                    app.wait_for_text(".preview-meta button", link)
                    wait_for(lambda: app.find_all(".social-card .btn-copy"), what="the cards")
                    self.shoot(app, f"{name}-{theme}")
                    self.assertEqual(app.script(OVERFLOWS), [])
                    # The X card's letter is drawn in a colour of its own on its tile.
                    self.assertNotEqual(*app.script(
                        "const s = getComputedStyle(document.querySelector('.social-icon-x'));"
                        "return [s.color, s.backgroundColor]"))
            app.click(".btn-theme")
            wait_for(lambda: app.body_class() != "", what="a chosen theme")

        app.click(".topbar .tab", text="LinkedIn")
        app.row(LONG_FR).click()
        app.wait_find(".panel-right .social-card .btn-copy")
        self.shoot(app, "linkedin")
        self.assertEqual(app.script(OVERFLOWS), [])

    def test_dragging_across_the_window_selects_no_text(self):
        app = self.app
        app.row(LONG_FR).click()
        app.wait_find(".preview-meta")
        handle = app.wait_find(".panels > .panel-resizer")
        selection = "return window.getSelection().toString()"
        drags = [
            # A panel border, dragged to the right over the center panel and the preview.
            (handle, 300),
            # A row of the list, dragged across the list and the center.
            (app.row(LONG_FR).find_element("css selector", ".post-item-title"), 400),
            # A button of the top bar, dragged along it.
            (app.wait_find(".topbar .btn-danger"), -300),
        ]
        for element, dx in drags:
            with self.subTest(start=element.get_attribute("class")):
                ActionChains(app.driver).click_and_hold(element).move_by_offset(dx // 2, 5) \
                    .move_by_offset(dx - dx // 2, 5).release().perform()
                self.assertEqual(app.script(selection), "")
                self.assertNotIn("resizing", app.body_class())
        # What is read rather than clicked can still be selected: the reader scrolls the
        # preview down to the post's text, below the social cards, and double-clicks a word.
        word = app.script(FIRST_WORD)
        actions = ActionChains(app.driver)
        actions.w3c_actions.pointer_action.move_to_location(word["x"], word["y"])
        actions.w3c_actions.pointer_action.double_click()
        actions.perform()
        self.assertEqual(app.script(selection), word["text"])


if __name__ == "__main__":
    unittest.main()
