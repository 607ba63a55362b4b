"""A project's first start in the real window: its lists say how far their read has come,
then show every post."""

import re
import unittest

from harness import AppWindowTest, project_file, wait_for

POSTS = 2000

# Keeps every text the progress line shows, however briefly it shows.
WATCH_PROGRESS = """
window.progressSeen = [];
new MutationObserver(() => {
  const line = document.querySelector('.list-progress');
  if (line) window.progressSeen.push(line.textContent);
}).observe(document.body, {childList: true, subtree: true, characterData: true});
"""


class FirstStart(AppWindowTest):
    start_in_setup = False

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(project_file("Carnet"))
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (project / "content" / "fr" / "blog").mkdir(parents=True)
        # Two folders, so that the dialog's location bar completes nothing of the typed path.
        (project / "assets").mkdir()
        for i in range(POSTS):
            (queue / f"p{i:04}.md").write_text(f'---\ntitle: "P{i:04}"\n---\nBody {i}.\n')

    def test_the_progress_shows_then_every_post(self):
        app = self.start(config=None)
        app.wait_find(".setup-screen .btn-primary", text="Open Project Folder")
        app.script(WATCH_PROGRESS)
        app.click(".btn-primary", text="Open Project Folder")
        app.choose_folder(f"{self.project}/")
        app.wait_for_text_contents(".section-label", [f"Queue ({POSTS})", "Published (0)"])
        wait_for(lambda: not app.find_all(".list-progress"), what="the progress line to go")
        seen = app.script("return window.progressSeen")
        self.assertTrue(any(re.fullmatch(r"Reading posts… \d+ of \d+", text) for text in seen), seen)
        self.assertEqual(app.text_contents(".post-item-title")[0], "P0000")


if __name__ == "__main__":
    unittest.main()
