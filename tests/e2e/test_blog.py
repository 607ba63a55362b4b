"""The blog workspace in the real window: a post generated through a fake DeepSeek, then
listed, edited, saved, published; another deleted; a teaser copied to the clipboard; raw
HTML in a post rendered without its script."""

import json
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, project_file, wait_for

PROJECT_FILE = project_file()

LINKEDIN_TEASER = "Lisez `ceci` : C:\\dossier\\neuf ${prix} é"


def post_file(title, body):
    return f'---\ntitle: "{title}"\ndescription: "About {title}"\ndate: "2025-01-10"\n' \
           f'lang: "fr"\nstatus: "draft"\n---\n\n{body}'


class BlogWorkspace(AppWindowTest):
    project_prefix = "quillmoor-blog-"

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        self.queue = project / "content" / "fr" / "queue"
        self.published = project / "content" / "fr" / "blog"
        self.queue.mkdir(parents=True)
        self.published.mkdir(parents=True)
        (project / "scripts").mkdir()
        (project / "scripts" / "generate-blog-data.js").write_text("")
        (self.queue / "other.md").write_text(post_file("Other", "Nothing to see."))
        (self.queue / "unsafe.md").write_text(post_file(
            "Unsafe", 'Before.\n\n<img id="trap" src="x" onerror="document.body.dataset.ran = \'yes\'">\n\nAfter.'))

    def test_generate_edit_save_publish_delete_and_copy(self):
        app = self.app
        self.llm.deepseek_text("Intro.\n\n## Part\n\nText.")
        self.llm.deepseek_text(json.dumps({"linkedin": LINKEDIN_TEASER, "twitter": "Court"}))

        app.type(".form input", "Mon premier article")
        app.type(".form textarea", "Un angle")
        app.click(".btn-generate")
        app.wait_for_text(".status-msg", "Saved: mon-premier-article.md + social posts")
        requests = self.llm.wait_for_requests(2)
        teaser_prompt = requests[1]["json"]["messages"][1]["content"]
        self.assertIn("\nURL: https://carnet.example/fr/blog/mon-premier-article\n", teaser_prompt)
        self.assertTrue((self.queue / "mon-premier-article.social.json").is_file())

        # The new post is listed; selecting it opens the editor and the preview.
        self.app.row("Mon premier article").click()
        app.wait_for_text(".preview-meta .status-badge", "draft")
        self.assertEqual(app.value(".md-editor"), (self.queue / "mon-premier-article.md").read_text())

        app.click(".btn-copy", 0)
        app.wait_for_clipboard(LINKEDIN_TEASER)
        self.assertEqual([b.text for b in app.find_all(".btn-copy")], ["Copied ✓", "Copy"])

        edited = '---\ntitle: "Mon article revu"\nstatus: "draft"\n---\n\n# Revu\n\nNouveau texte.'
        # The driver types a line feed as nothing; a user presses Enter.
        app.type(".md-editor", edited.replace("\n", Keys.ENTER), clear=True)
        app.wait_for_text(".preview-content h1", "Revu")
        app.click(".editor-wrap .btn-primary", text="Save changes ●")
        app.wait_for_text(".status-msg", "Saved.")
        self.assertEqual((self.queue / "mon-premier-article.md").read_text(), edited)
        self.app.row("Mon article revu")

        # Publishing runs the site script once the project is trusted, in the project folder,
        # without freezing the window; the notice tells when it has ended.
        self.app.row("Mon article revu").find_element(By.CSS_SELECTOR, ".btn-publish").click()
        wait_for(lambda: (self.published / "mon-premier-article.md").is_file(), what="the published file")
        app.click(".trust-dialog .trust-run")
        # Section labels are shown in capitals.
        app.wait_for_text(".panel-left .section-label-published", "PUBLISHED (1)")
        self.assertFalse((self.queue / "mon-premier-article.md").exists())
        self.assertTrue((self.published / "mon-premier-article.social.json").is_file())
        self.assertIn('status: "published"', (self.published / "mon-premier-article.md").read_text())
        app.wait_for_text(".notice-text", "Site data updated.")
        self.assertEqual(app.node.calls(), [{"cwd": str(self.project), "args": ["scripts/generate-blog-data.js"]}])
        self.assertIn("selected", self.app.row("Mon article revu").get_attribute("class").split())
        self.assertEqual(app.text(".preview-meta .status-badge"), "published", "the preview follows the file")

        self.app.row("Other").find_element(By.CSS_SELECTOR, ".btn-delete").click()
        app.wait_for_text(".panel-left .section-label", "QUEUE (1)")
        self.assertFalse((self.queue / "other.md").exists())
        self.assertTrue((self.queue / "unsafe.md").exists())

    def test_preview_follows_edits_anywhere_in_the_text(self):
        app = self.app
        self.app.row("Other").click()
        app.wait_find(".preview-content p")

        def blocks():
            return app.script("return Array.from(document.querySelector('.preview-content').children,"
                              " (e) => e.tagName + ' ' + e.textContent.trim());")

        def edit(start, end, text):
            """Replaces the editor's text from `start` to `end` as a user would, at the caret."""
            app.script("const e = document.querySelector('.md-editor'); e.focus();"
                       "e.setSelectionRange(arguments[0], arguments[1]);"
                       "document.execCommand(arguments[2] ? 'insertText' : 'delete', false, arguments[2]);",
                       start, end, text)

        app.type(".md-editor", "One" + Keys.ENTER * 2 + "Two" + Keys.ENTER * 2 + "Three", clear=True)
        wait_for(lambda: blocks() == ["P One", "P Two", "P Three"], what="the typed paragraphs")
        # Edits in the middle and at the start, each leaving blocks on both sides unchanged.
        cases = [
            ((8, 8, " more"), ["P One", "P Two more", "P Three"]),
            ((3, 13, ""), ["P One", "P Three"]),
            ((0, 0, "# Head\n\n"), ["H1 Head", "P One", "P Three"]),
            ((11, 11, "\n\n- a\n- b"), ["H1 Head", "P One", "UL a\nb", "P Three"]),
        ]
        for change, expected in cases:
            with self.subTest(change=change):
                edit(*change)
                wait_for(lambda: blocks() == expected, what=f"the preview after {change!r}")

    def test_raw_html_in_a_post_renders_without_running_its_handler(self):
        app = self.app
        self.app.row("Unsafe").click()
        app.wait_find(".preview-content #trap")
        # The image fails to load, which would fire its onerror handler.
        wait_for(lambda: app.script("const i = document.getElementById('trap');"
                                    "return i.complete && i.naturalWidth === 0;"),
                 what="the image to fail")
        self.assertEqual(app.text(".preview-content p", 1), "After.")
        self.assertIsNone(app.script("return document.body.dataset.ran || null;"))
        self.assertEqual(app.text(".preview-meta .status-badge"), "draft", "the app still runs")
        app.click(".panel-center .mode-tabs .tab", text="+ New post")
        app.wait_find(".preview-empty")


if __name__ == "__main__":
    unittest.main()
