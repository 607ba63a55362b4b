"""The panels in the real window: the center column is wide enough for its tabs, the border
between the list and the center is dragged with the mouse within the panels' minimums,
and the width is back at the next start."""

import json
import unittest

from selenium.webdriver.common.action_chains import ActionChains

from harness import AppWindowTest, wait_for

POST = '---\ntitle: "Hello"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\nBody.'

# The narrowest the preview may become (its min-width in the stylesheet).
PREVIEW_MIN = 280


def width(app, css):
    return app.script("return document.querySelector(arguments[0]).getBoundingClientRect().width", css)


def line_count(app, css, text):
    """How many lines the element `css` whose text is `text` takes."""
    return app.script("""
        const element = Array.from(document.querySelectorAll(arguments[0]))
            .find(e => e.textContent === arguments[1]);
        const range = document.createRange();
        range.selectNodeContents(element);
        return new Set(Array.from(range.getClientRects(), r => Math.round(r.top))).size;
    """, css, text)


class PanelBorders(AppWindowTest):
    project_prefix = "quillmoor-layout-"
    api_key = None
    start_in_setup = False
    share_state = True

    def fill_project(self, project):
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (queue / "hello.md").write_text(POST)

    @property
    def ui_file(self):
        return self.state_home / "quillmoor" / "ui.json"

    def stored_list_width(self):
        if not self.ui_file.exists():
            return None
        return json.loads(self.ui_file.read_text()).get("panels", {}).get("list")

    def drag(self, app, handle_css, dx):
        handle = app.wait_find(handle_css)
        ActionChains(app.driver).click_and_hold(handle).move_by_offset(dx, 0).release().perform()

    def drag_to_edge(self, app, handle_css, right):
        """Drags the handle to a few pixels from the window's right or left edge."""
        x = app.script("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return Math.round(r.left + r.width / 2)", handle_css)
        edge = app.script("return window.innerWidth") - 5 if right else 5
        self.drag(app, handle_css, edge - x)

    def assert_no_horizontal_scroll(self, app):
        self.assertLessEqual(app.script("return document.documentElement.scrollWidth"),
                             app.script("return window.innerWidth"))

    def test_a_dragged_border_keeps_its_width_at_the_next_start(self):
        with self.new_app() as app:
            app.row("Hello")
            # The center column holds its two tabs on one line each.
            for label in ("+ New post", "Edit selected"):
                self.assertEqual(line_count(app, ".panel-center .mode-tabs .tab", label), 1, label)
            before = width(app, ".panel-left")

            self.drag(app, ".panels > .panel-resizer", 90)
            wait_for(lambda: abs(width(app, ".panel-left") - (before + 90)) <= 2,
                     what="the list to follow the pointer")
            dragged = round(width(app, ".panel-left"))
            wait_for(lambda: self.stored_list_width() == dragged, what="the width in ui.json")
            self.assert_no_horizontal_scroll(app)

            # Up to the window's edge: the preview keeps its minimum, nothing scrolls.
            self.drag_to_edge(app, ".panels > .panel-resizer", right=True)
            wait_for(lambda: self.stored_list_width() not in (None, dragged), what="the second drag")
            self.assertGreaterEqual(width(app, ".panel-right"), PREVIEW_MIN - 1)
            self.assert_no_horizontal_scroll(app)

            # And back, past the list's minimum.
            self.drag_to_edge(app, ".panels > .panel-resizer", right=False)
            wait_for(lambda: self.stored_list_width() == 200, what="the list at its minimum")
            self.assertAlmostEqual(width(app, ".panel-left"), 200, delta=1)

            self.drag(app, ".panels > .panel-resizer", dragged - 200)
            wait_for(lambda: self.stored_list_width() == dragged, what="the width dragged back")

        with self.new_app() as app:
            app.row("Hello")
            self.assertAlmostEqual(width(app, ".panel-left"), dragged, delta=1)
            app.click(".tab", text="LinkedIn")
            wait_for(lambda: abs(width(app, ".panel-left") - dragged) <= 1,
                     what="the same width in the other workspace")
        self.assertEqual(set(json.loads(self.ui_file.read_text())),
                         {"panels", "theme", "sort"})


if __name__ == "__main__":
    unittest.main()
