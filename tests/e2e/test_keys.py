"""Finding posts and the keyboard in the real window: Ctrl+F and typing in the filter field,
Escape that clears it, Down from it to the first match, the arrows and Enter in the list, and
Tab kept inside the settings dialog until Escape closes it."""

import unittest

from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, wait_for


def post_file(title, description, body="Body.", status="draft"):
    return f'---\ntitle: "{title}"\ndescription: "{description}"\ndate: "2025-01-10"\n' \
           f'lang: "fr"\nstatus: "{status}"\n---\n\n{body}'


class FindAndKeys(AppWindowTest):
    project_prefix = "quillmoor-keys-"

    def fill_project(self, project):
        queue = project / "content" / "fr" / "queue"
        published = project / "content" / "fr" / "blog"
        queue.mkdir(parents=True)
        published.mkdir(parents=True)
        (queue / "a-portrait.md").write_text(post_file("Élève modèle", "Un portrait", "Portrait body."))
        (queue / "b-budget.md").write_text(post_file("Budget", "Chiffres"))
        (queue / "c-notes.md").write_text(post_file("Notes", "Carnet d'élève", "Notes body."))
        (published / "d-launch.md").write_text(post_file("Lancement", "Sortie", status="published"))

    def focused_matches(self, css):
        return self.app.script("return document.activeElement.matches(arguments[0])", css)

    def press(self, *keys):
        self.app.driver.switch_to.active_element.send_keys(*keys)

    def counts(self):
        return self.app.text_contents(".panel-left .section-label")

    def titles(self):
        return [e.text for e in self.app.find_all(".panel-left .post-item-title")]

    def test_filter_then_arrows_and_enter_open_a_post(self):
        app = self.app
        app.row("Budget")
        app.driver.switch_to.active_element.send_keys(Keys.CONTROL, "f")
        wait_for(lambda: self.focused_matches(".list-filter"), what="Ctrl+F to focus the filter")

        self.press("ELEVE")
        wait_for(lambda: self.titles() == ["Élève modèle", "Notes"], what="the filtered rows")
        wait_for(lambda: self.counts() == ["Queue (2 of 3)", "Published (0 of 1)"], what="the counts")

        self.press(Keys.TAB)
        wait_for(lambda: self.focused_matches(".post-list"), what="Tab to reach the rows")
        self.press(Keys.ARROW_DOWN)
        self.press(Keys.ARROW_DOWN)
        app.wait_for_class(".panel-left .post-item", "cursor", index=1)
        self.press(Keys.ENTER)
        app.wait_for_class(".panel-left .post-item", "selected", index=1)
        wait_for(lambda: "Notes body." in app.value(".md-editor"), what="the post in the editor")

        app.click(".list-filter")
        self.press(Keys.ESCAPE)
        wait_for(lambda: app.value(".list-filter") == "", what="Escape to clear the filter")
        wait_for(lambda: self.counts() == ["Queue (3)", "Published (1)"], what="the counts")
        self.assertEqual(self.titles(), ["Élève modèle", "Budget", "Notes", "Lancement"])

    def test_down_in_the_filter_goes_to_the_first_match_and_enter_opens_it(self):
        app = self.app
        app.row("Budget").click()
        app.wait_for_class(".panel-left .post-item", "selected", index=1)
        app.click(".list-filter")
        self.press("notes")
        wait_for(lambda: self.titles() == ["Notes"], what="the filtered row")
        self.press(Keys.ARROW_DOWN)
        wait_for(lambda: self.focused_matches(".post-list"), what="Down to reach the rows")
        app.wait_for_class(".panel-left .post-item", "cursor")
        # The ring is drawn on the row the keys are on.
        self.assertNotEqual(app.script(
            "return getComputedStyle(document.querySelector('.post-item.cursor')).boxShadow"),
            "none")
        self.press(Keys.ENTER)
        app.wait_for_class(".panel-left .post-item", "selected")
        wait_for(lambda: "Notes body." in app.value(".md-editor"), what="the post in the editor")

    def test_tab_stays_in_the_settings_dialog_and_escape_closes_it(self):
        app = self.app
        app.row("Budget")
        app.click(".btn-icon", text="⚙")
        app.wait_find(".modal")
        wait_for(lambda: self.script_in_modal(), what="the dialog to take the focus")
        seen = set()
        for _ in range(12):
            self.press(Keys.TAB)
            self.assertTrue(self.script_in_modal(), "Tab left the dialog")
            seen.add(app.script("return document.activeElement.outerHTML.slice(0, 60)"))
        for _ in range(4):
            self.press(Keys.SHIFT, Keys.TAB)
            self.assertTrue(self.script_in_modal(), "Shift+Tab left the dialog")
        self.assertGreater(len(seen), 3, "Tab went round the dialog's controls")

        self.press(Keys.ESCAPE)
        wait_for(lambda: not app.find_all(".modal"), what="Escape to close the dialog")

    def script_in_modal(self):
        return self.app.script("return !!document.activeElement.closest('.modal')")


class LongList(AppWindowTest):
    """A list of thousands of posts holds only the rows near its view; scrolling renders the
    rows it reaches, in place, and a far row can be selected and filtered to."""

    COUNT = 3000
    project_prefix = "quillmoor-long-"

    def fill_project(self, project):
        published = project / "content" / "fr" / "blog"
        published.mkdir(parents=True)
        (project / "content" / "fr" / "queue").mkdir()
        for i in range(self.COUNT):
            (published / f"p-{i:04}.md").write_text(
                post_file(f"Post {i:04}", "Sur la liste", f"Body {i:04}.", status="published"))

    def scroll_to(self, fraction):
        self.app.script("const l = document.querySelector('.post-list');"
                        "l.scrollTop = (l.scrollHeight - l.clientHeight) * arguments[0];", fraction)

    def rows_in_view(self):
        """The titles of the rows inside the list's visible box."""
        return self.app.script("""
            const list = document.querySelector('.post-list').getBoundingClientRect();
            return Array.from(document.querySelectorAll('.post-list .post-item'))
              .filter(r => { const b = r.getBoundingClientRect();
                             return b.bottom > list.top && b.top < list.bottom; })
              .map(r => r.querySelector('.post-item-title').textContent);""")

    def test_scrolling_far_down_selecting_and_filtering(self):
        app = self.app
        app.row("Post 0000")
        self.assertLess(len(app.find_all(".post-item")), 200)

        self.scroll_to(1)
        wait_for(lambda: "Post 2999" in self.rows_in_view(), what="the last row in view")
        app.row("Post 2999").click()
        wait_for(lambda: "selected" in app.row("Post 2999").get_attribute("class"),
                 what="the last row selected")
        wait_for(lambda: "Body 2999." in app.value(".md-editor"), what="the last post opened")

        # A jump to the middle shows rows from the middle of the list, not empty space.
        self.scroll_to(0.5)
        def middle_rows():
            shown = self.rows_in_view()
            return shown and all(1300 <= int(t.split()[1]) <= 1700 for t in shown)
        wait_for(middle_rows, what="rows from the middle in view")
        self.assertLess(len(app.find_all(".post-item")), 200)

        app.type(".list-filter", "post 1234")
        wait_for(lambda: self.rows_in_view() == ["Post 1234"], what="the filtered row")


if __name__ == "__main__":
    unittest.main()
