"""Drafts in the real window: text typed in the editor is back, with its row's dot, after
the program is killed and started again; Ctrl+S then saves it."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.keys import Keys

from harness import App, wait_for

BINARY = os.environ.get("QUILLMOOR_BINARY", "")

ORIGINAL = '---\ntitle: "Hello"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\nBody.'
TYPED = "Typed but never saved"


class DraftRecovery(unittest.TestCase):
    def setUp(self):
        if not Path(BINARY).is_file():
            self.skipTest("QUILLMOOR_BINARY does not name the program")
        self.tmp = Path(tempfile.mkdtemp(prefix="quillmoor-drafts-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.post = self.tmp / "project" / "content" / "fr" / "queue" / "hello.md"
        self.post.parent.mkdir(parents=True)
        self.post.write_text(ORIGINAL)
        self.drafts = self.tmp / "state" / "quillmoor" / "drafts"

    def start(self):
        config = {"project_path": str(self.tmp / "project"), "provider": "DeepSeek", "api_key": None}
        return App(BINARY, config=config, env={"XDG_STATE_HOME": str(self.tmp / "state")})

    def test_a_killed_program_offers_the_draft_at_the_next_start(self):
        with self.start() as app:
            app.click(".post-item-title", text="Hello")
            app.type(".md-editor", TYPED, clear=True)
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")
            wait_for(lambda: list(self.drafts.glob("*.json")), what="the draft's file")
            app.kill_program()
        self.assertEqual(self.post.read_text(), ORIGINAL)

        with self.start() as app:
            app.wait_for_text(".post-item .draft-dot", "●")
            app.click(".post-item-title", text="Hello")
            wait_for(lambda: app.value(".md-editor") == TYPED, what="the draft in the editor")
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")

            app.find(".md-editor").send_keys(Keys.CONTROL, "s")
            app.wait_for_text(".status-msg", "Saved.")
            self.assertEqual(self.post.read_text(), TYPED)
            self.assertEqual(list(self.drafts.glob("*.json")), [])
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes")


if __name__ == "__main__":
    unittest.main()
