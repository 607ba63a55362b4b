"""The LinkedIn workspace in the real window: a post generated through a loopback Claude,
found under its language, marked posted, copied to the system clipboard, and another one
deleted."""

import datetime
import unittest

from selenium.webdriver.common.by import By

from harness import AppWindowTest, FakeLlm

TOPIC = "Mergelo — automated PR review"
ANGLE = "Reviews every pull request in minutes, for small teams"
FILE_NAME = "mergelo-automated-pr-review.md"
# Line breaks, a blank line and what a template literal would interpret.
REPLY = "Meet Mergelo.\n\nRun `mergelo review` on any ${branch} \\ fork.\n#devtools #ai"


def linkedin_file(topic, date, body, lang):
    return (f'---\ntopic: "{topic}"\ndate: "{date}"\nlang: "{lang}"\nstatus: "draft"\n---\n\n{body}')


class LinkedInWorkspace(AppWindowTest):
    project_prefix = "quillmoor-linkedin-"
    provider = "Claude"
    api_key = "e2e-key"

    def fill_project(self, project):
        self.queue = {lang: project / "content" / lang / "linkedin" / "queue" for lang in ("fr", "en")}
        self.posted_en = project / "content" / "en" / "linkedin" / "published"
        for folder in self.queue.values():
            folder.mkdir(parents=True)
        (self.queue["fr"] / "atelier.md").write_text(
            linkedin_file("Atelier", "2025-01-15", "Bonjour", "fr"))
        (self.queue["en"] / "old-news.md").write_text(
            linkedin_file("Old news", "2024-06-01", "Old body", "en"))

    def titles(self):
        return self.app.text_contents(".panel-left .post-item-title")

    def test_generate_list_mark_posted_copy_and_delete(self):
        app = self.app
        app.click(".mode-tabs .tab", text="LinkedIn")
        app.wait_for_text_contents(".panel-left .section-label", ["Queue (1)", "Posted (0)"])
        self.assertEqual(self.titles(), ["Atelier"])

        # Generate an English post while the list shows French.
        self.llm.claude_text(REPLY)
        app.type(".form input", TOPIC)
        app.type(".form textarea", ANGLE)
        app.click(".form .tab", text="EN")
        app.click(".btn-generate")
        app.wait_for_text_contents(".status-msg", [f"Saved: {FILE_NAME}"])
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
        app.wait_for_text_contents(".panel-left .section-label", ["Queue (2)", "Posted (0)"])
        self.assertEqual(self.titles(), [TOPIC, "Old news"])

        # Select it, then mark it posted: it moves to the posted section, still selected.
        app.row(TOPIC).click()
        app.wait_for_text_contents(".preview-lang-badge", ["EN"])
        self.assertEqual(app.text_contents(".social-card-body"), [REPLY])
        app.row(TOPIC).find_element(By.CSS_SELECTOR, ".btn-publish").click()
        app.wait_for_text_contents(".panel-left .section-label", ["Queue (1)", "Posted (1)"])
        self.assertEqual(self.titles(), ["Old news", TOPIC])
        self.assertIn("selected", app.row(TOPIC).get_attribute("class").split())
        self.assertEqual(app.text_contents(".status-badge"), ["published"])  # it follows its file
        self.assertFalse((self.queue["en"] / FILE_NAME).exists())
        posted = (self.posted_en / FILE_NAME).read_text()
        self.assertIn('status: "published"', posted)
        self.assertIn(f'date: "{datetime.date.today().isoformat()}"', posted)

        # Copy it: the exact text reaches the system clipboard.
        app.click(".btn-copy")
        app.wait_for_text_contents(".btn-copy", ["Copied ✓"])
        app.wait_for_clipboard(REPLY)

        # Delete the other queued post; the selection stays.
        app.row("Old news").find_element(By.CSS_SELECTOR, ".btn-delete").click()
        app.wait_for_text_contents(".panel-left .section-label", ["Queue (0)", "Posted (1)"])
        self.assertEqual(self.titles(), [TOPIC])
        self.assertFalse((self.queue["en"] / "old-news.md").exists())
        self.assertIn("selected", app.row(TOPIC).get_attribute("class").split())
        self.assertEqual(len(self.llm.requests), 1)


if __name__ == "__main__":
    unittest.main()
