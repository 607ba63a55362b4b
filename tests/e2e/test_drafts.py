"""Drafts in the real window: text typed in the editor is back, with its row's dot, after
the program is killed and started again; Ctrl+S then saves it."""

import unittest

from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, wait_for

ORIGINAL = '---\ntitle: "Hello"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\nBody.'
TYPED = "Typed but never saved"


class DraftRecovery(AppWindowTest):
    project_prefix = "quillmoor-drafts-"
    api_key = None
    start_in_setup = False
    share_state = True

    def fill_project(self, project):
        self.post = project / "content" / "fr" / "queue" / "hello.md"
        self.post.parent.mkdir(parents=True)
        self.post.write_text(ORIGINAL)

    def drafts(self):
        return list((self.state_home / "quillmoor" / "drafts").glob("*.json"))

    def test_a_killed_program_offers_the_draft_at_the_next_start(self):
        with self.new_app() as app:
            app.click(".post-item-title", text="Hello")
            app.type(".md-editor", TYPED, clear=True)
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")
            wait_for(self.drafts, what="the draft's file")
            app.kill_program()
        self.assertEqual(self.post.read_text(), ORIGINAL)

        with self.new_app() as app:
            app.wait_for_text(".post-item .draft-dot", "●")
            app.click(".post-item-title", text="Hello")
            wait_for(lambda: app.value(".md-editor") == TYPED, what="the draft in the editor")
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")

            app.find(".md-editor").send_keys(Keys.CONTROL, "s")
            app.wait_for_text(".status-msg", "Saved.")
            self.assertEqual(self.post.read_text(), TYPED)
            self.assertEqual(self.drafts(), [])
            app.wait_for_text(".editor-wrap .btn-primary", "Save changes")


if __name__ == "__main__":
    unittest.main()
