"""The LinkedIn workspace in the real window: a post generated through a loopback Claude,
found under its language, marked posted, copied to the system clipboard, and another one
deleted."""

import datetime
import os
import shutil
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By

from harness import App, FakeLlm, wait_for

BINARY = os.environ.get("QUILLMOOR_BINARY", "")

TOPIC = "Mergelo — automated PR review"
ANGLE = "Reviews every pull request in minutes, for small teams"
FILE_NAME = "mergelo-automated-pr-review.md"
# Line breaks, a blank line and what a template literal would interpret.
REPLY = "Meet Mergelo.\n\nRun `mergelo review` on any ${branch} \\ fork.\n#devtools #ai"


def linkedin_file(topic, date, body, lang):
    return (f'---\ntopic: "{topic}"\ndate: "{date}"\nlang: "{lang}"\nstatus: "draft"\n---\n\n{body}')


class LinkedInWorkspace(unittest.TestCase):
    def setUp(self):
        if not Path(BINARY).is_file():
            self.skipTest("QUILLMOOR_BINARY does not name the program")
        self.project = Path(tempfile.mkdtemp(prefix="quillmoor-linkedin-"))
        self.addCleanup(shutil.rmtree, self.project, ignore_errors=True)
        self.queue = {lang: self.project / "content" / lang / "linkedin" / "queue" for lang in ("fr", "en")}
        self.posted_en = self.project / "content" / "en" / "linkedin" / "published"
        for folder in self.queue.values():
            folder.mkdir(parents=True)
        (self.queue["fr"] / "atelier.md").write_text(
            linkedin_file("Atelier", "2025-01-15", "Bonjour", "fr"))
        (self.queue["en"] / "old-news.md").write_text(
            linkedin_file("Old news", "2024-06-01", "Old body", "en"))

        self.llm = FakeLlm()
        self.llm.__enter__()
        self.addCleanup(self.llm.__exit__, None, None, None)
        self.app = App(BINARY, env=self.llm.env(),
                       config={"project_path": str(self.project), "provider": "Claude", "api_key": "e2e-key"})
        self.app.__enter__()
        self.addCleanup(self.app.__exit__, None, None, None)

    # Texts are read as the program set them (textContent): the stylesheet upper-cases
    # some of them on screen.
    def texts(self, css):
        return self.app.script(
            "return Array.from(document.querySelectorAll(arguments[0]), e => e.textContent)", css)

    def wait_for_texts(self, css, expected):
        wait_for(lambda: self.texts(css) == expected, what=f"{css!r} to read {expected!r}")

    def titles(self):
        return self.texts(".panel-left .post-item-title")

    def row(self, topic):
        title = self.app.wait_find(".panel-left .post-item-title", text=topic)
        return title.find_element(By.XPATH, "..")

    def test_generate_list_mark_posted_copy_and_delete(self):
        app = self.app
        app.click(".mode-tabs .tab", text="LinkedIn")
        self.wait_for_texts(".panel-left .section-label", ["Queue (1)", "Posted (0)"])
        self.assertEqual(self.titles(), ["Atelier"])

        # Generate an English post while the list shows French.
        self.llm.claude_text(REPLY)
        app.type(".form input", TOPIC)
        app.type(".form textarea", ANGLE)
        app.click(".form .tab", text="EN")
        app.click(".btn-generate")
        self.wait_for_texts(".status-msg", [f"Saved: {FILE_NAME}"])
        self.assertEqual(app.value(".form input"), "")
        self.assertEqual(app.value(".form textarea"), "")
        self.assertFalse(app.find(".btn-generate").is_enabled())

        request = self.llm.requests[0]
        self.assertEqual(request["path"], FakeLlm.CLAUDE)
        self.assertIn(("x-api-key", "e2e-key"), [(k.lower(), v) for k, v in request["headers"]])
        self.assertIn("Write entirely in English.", request["json"]["system"])
        self.assertTrue(request["json"]["messages"][0]["content"].startswith(
            f'Write a LinkedIn post about: "{TOPIC}"\nAngle / key points: {ANGLE}\n'))
        saved = (self.queue["en"] / FILE_NAME).read_text()
        self.assertTrue(saved.startswith(f'---\ntopic: "{TOPIC}"\n'), saved)
        self.assertTrue(saved.endswith(f'lang: "en"\nstatus: "draft"\n---\n\n{REPLY}'), saved)

        # Still listed under FR only what is French; EN shows the new post, newest first.
        self.assertEqual(self.titles(), ["Atelier"])
        app.click(".panel-left .tab", text="EN")
        self.wait_for_texts(".panel-left .section-label", ["Queue (2)", "Posted (0)"])
        self.assertEqual(self.titles(), [TOPIC, "Old news"])

        # Select it, then mark it posted: it moves to the posted section, still selected.
        self.row(TOPIC).click()
        self.wait_for_texts(".preview-lang-badge", ["EN"])
        self.assertEqual(self.texts(".social-card-body"), [REPLY])
        self.row(TOPIC).find_element(By.CSS_SELECTOR, ".btn-publish").click()
        self.wait_for_texts(".panel-left .section-label", ["Queue (1)", "Posted (1)"])
        self.assertEqual(self.titles(), ["Old news", TOPIC])
        self.assertIn("selected", self.row(TOPIC).get_attribute("class").split())
        self.assertEqual(self.texts(".status-badge"), ["draft"])  # the copy taken at selection
        self.assertFalse((self.queue["en"] / FILE_NAME).exists())
        posted = (self.posted_en / FILE_NAME).read_text()
        self.assertIn('status: "published"', posted)
        self.assertIn(f'date: "{datetime.date.today().isoformat()}"', posted)

        # Copy it: the exact text reaches the system clipboard.
        app.click(".btn-copy")
        self.wait_for_texts(".btn-copy", ["Copied ✓"])
        app.wait_for_clipboard(REPLY)

        # Delete the other queued post; the selection stays.
        self.row("Old news").find_element(By.CSS_SELECTOR, ".btn-delete").click()
        self.wait_for_texts(".panel-left .section-label", ["Queue (0)", "Posted (1)"])
        self.assertEqual(self.titles(), [TOPIC])
        self.assertFalse((self.queue["en"] / "old-news.md").exists())
        self.assertIn("selected", self.row(TOPIC).get_attribute("class").split())
        self.assertEqual(len(self.llm.requests), 1)


if __name__ == "__main__":
    unittest.main()
