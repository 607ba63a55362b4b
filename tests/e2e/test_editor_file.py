"""The editor stays with the file it opened, in the real window: a post opened and saved
without a change is written byte for byte, another project closes the open post, and a
draft whose file another program changed meanwhile is not saved over it."""

import unittest

from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, project_file, wait_for

PROJECT_FILE = project_file()

ORIGINAL = '---\ntitle: "Hello"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\nBody.\n'


class EditorFile(AppWindowTest):
    project_prefix = "quillmoor-editor-"

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        self.queue = project / "content" / "fr" / "queue"
        self.queue.mkdir(parents=True)
        self.post = self.queue / "hello.md"
        self.post.write_bytes(ORIGINAL.encode())
        (self.queue / "second.md").write_bytes(ORIGINAL.replace("Hello", "Second").encode())

    def test_a_post_saved_without_a_change_keeps_every_byte(self):
        app = self.app
        for name, text in (("LF", ORIGINAL), ("CRLF", ORIGINAL.replace("\n", "\r\n"))):
            with self.subTest(name):
                self.post.write_bytes(text.encode())
                app.row("Second").click()
                app.row("Hello").click()
                wait_for(lambda: app.value(".md-editor").endswith("Body.\n"), what="the post")
                app.find(".md-editor").send_keys(Keys.CONTROL, "s")
                app.wait_for_text(".status-msg", "Saved.")
                self.assertEqual(self.post.read_bytes(), text.encode())

                # A change typed and typed back leaves nothing unsaved, and saves the same bytes.
                app.find(".md-editor").send_keys(Keys.CONTROL, Keys.END)
                app.find(".md-editor").send_keys("x")
                app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")
                app.find(".md-editor").send_keys(Keys.BACKSPACE)
                app.wait_for_text(".editor-wrap .btn-primary", "Save changes")
                app.find(".md-editor").send_keys(Keys.CONTROL, "s")
                self.assertEqual(self.post.read_bytes(), text.encode())

                # An edit keeps the file's line ends.
                app.find(".md-editor").send_keys(Keys.CONTROL, Keys.END)
                app.find(".md-editor").send_keys("More.", Keys.ENTER)
                app.find(".md-editor").send_keys(Keys.CONTROL, "s")
                app.wait_for_text(".editor-wrap .btn-primary", "Save changes")
                ending = b"\r\n" if name == "CRLF" else b"\n"
                wait_for(lambda: self.post.read_bytes().endswith(b"More." + ending),
                         what="the edit saved")
                self.assertEqual(self.post.read_bytes(),
                                 text.encode() + b"More." + ending)

    def test_a_draft_is_not_saved_over_a_file_changed_since_it_began(self):
        app = self.app
        app.row("Hello").click()
        app.type(".md-editor", "Mine", clear=True)
        app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")
        app.row("Second").click()
        wait_for(lambda: "Second" in app.value(".md-editor"), what="the other post")
        theirs = ORIGINAL.replace("Body.", "Theirs, twice.")
        self.post.write_text(ORIGINAL.replace("Body.", "Theirs."))
        self.post.write_text(theirs)

        app.row("Hello").click()
        wait_for(lambda: app.value(".md-editor") == "Mine", what="the draft")
        app.find(".md-editor").send_keys(Keys.CONTROL, "s")
        app.wait_for_text(".status-msg", "Save error: the file changed on disk since it was opened")
        self.assertEqual(self.post.read_text(), theirs)
        app.find(".conflict-actions")

    def test_another_project_closes_the_open_post(self):
        app = self.app
        post = self.post
        other = self.new_project("quillmoor-editor-other-")
        (other / "content" / "fr" / "queue" / "hello.md").unlink()
        # Two folders, so that the dialog's location bar completes nothing of the typed path.
        (other / "assets").mkdir()
        app.row("Hello").click()
        app.type(".md-editor", "Mine", clear=True)
        app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")

        app.click(".btn-small", text="Change folder")
        app.click(".btn-primary", text="Open Project Folder")
        app.choose_folder(f"{other}/")
        app.wait_for_text_contents(".topbar-path", [str(other)])
        wait_for(lambda: not app.find_all(".md-editor"), what="the editor to close")
        app.find(".preview-empty")
        self.assertEqual(list((other / "content" / "fr" / "queue").iterdir()),
                         [other / "content" / "fr" / "queue" / "second.md"])
        self.assertEqual(post.read_bytes(), ORIGINAL.encode())


if __name__ == "__main__":
    unittest.main()
