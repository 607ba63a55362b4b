"""A cloned project's own command in the real window: the first publish asks before it
runs, nothing of it runs before "Run", and the keyboard stays inside the question."""

import unittest

from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, wait_for

PROJECT_FILE = """\
site_name: Clone
site_url: https://clone.example
author: Someone
default_tags: []
system_prompt: You write.
social_enabled: true
content_paths:
  langs:
    fr: {queue: content/fr/queue, blog: content/fr/blog}
publish_command: [sh, -c, "echo ran > marker.txt"]
"""


class TrustQuestion(AppWindowTest):
    project_prefix = "quillmoor-trust-"

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (queue / "first.md").write_text('---\ntitle: "First"\nstatus: "draft"\n---\n\nText.')

    def active_class(self):
        return self.app.script("return document.activeElement.className;")

    def test_the_first_publish_asks_and_the_command_runs_only_after_run(self):
        app = self.app
        marker = self.project / "marker.txt"
        app.click(".btn-publish")
        app.wait_for_text(".trust-dialog h2", "Run this project's command?")
        wait_for(lambda: (self.project / "content" / "fr" / "blog" / "first.md").is_file(),
                 what="the publish, which does not wait for the answer")
        self.assertEqual(app.text(".trust-folder"), str(self.project))
        self.assertEqual(app.text(".trust-dialog .trust-command"), "sh -c 'echo ran > marker.txt'")
        font = app.script("return getComputedStyle(document.querySelector('.trust-dialog .trust-command')).fontFamily;")
        self.assertIn("monospace", font)
        self.assertFalse(marker.exists(), "nothing runs while the question shows")

        # The focus starts on "Don't run" and Tab goes round the two buttons only.
        wait_for(lambda: "trust-dont-run" in self.active_class(), what="the focus on Don't run")
        app.find(".trust-dont-run").send_keys(Keys.TAB)
        wait_for(lambda: "trust-run" in self.active_class().split(), what="the focus on Run")
        app.find(".trust-run").send_keys(Keys.TAB)
        wait_for(lambda: "trust-dont-run" in self.active_class(), what="the focus back on Don't run")

        app.click(".trust-dialog .trust-run")
        app.wait_for_text(".notice-text", "Site data updated.")
        self.assertEqual(marker.read_text(), "ran\n")
        self.assertEqual(app.find_all(".trust-dialog"), [])


if __name__ == "__main__":
    unittest.main()
