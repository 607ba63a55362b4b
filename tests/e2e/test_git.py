"""The site in git, in the real window: a post published, then committed and pushed from the
commit dialog, and the bare repository that is the project's origin holds the commit."""

import os
import subprocess
import unittest

from harness import AppWindowTest, wait_for

PROJECT_FILE = """\
site_name: Carnet
site_url: https://carnet.example
author: Ann
default_tags: []
system_prompt: You write.
social_enabled: true
"""


def post_file(title):
    return f'---\ntitle: "{title}"\ndate: "2025-01-10"\nlang: "fr"\nstatus: "draft"\n---\n\nBody.\n'


class GitWorkTree(AppWindowTest):
    project_prefix = "quillmoor-git-"

    def git_env(self):
        # Neither the machine's nor the user's git configuration takes part.
        empty = self.git_home / ".gitconfig"
        empty.write_text("")
        return {"GIT_CONFIG_GLOBAL": str(empty), "GIT_CONFIG_NOSYSTEM": "1"}

    def git(self, *args, cwd=None):
        env = {**os.environ, **self.git_env(), "HOME": str(self.git_home)}
        return subprocess.run(["git", *args], cwd=cwd or self.project, env=env, check=True,
                              capture_output=True, text=True).stdout

    def fill_project(self, project):
        self.project = project
        self.git_home = self.temp_folder("quillmoor-git-home-")
        self.origin = self.temp_folder("quillmoor-git-origin-") / "origin.git"
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (project / "content" / "fr" / "blog").mkdir(parents=True)
        (queue / "hello.md").write_text(post_file("Hello"))
        self.git("init", "-q", "--bare", "-b", "main", str(self.origin), cwd=project)
        self.git("init", "-q", "-b", "main")
        self.git("config", "user.name", "Ann Writer")
        self.git("config", "user.email", "ann@example.org")
        self.git("remote", "add", "origin", str(self.origin))
        self.git("add", "-A")
        self.git("commit", "-q", "-m", "First")
        self.git("push", "-q", "-u", "origin", "main")

    def new_app(self, *args, **kwargs):
        app = super().new_app(*args, **kwargs)
        app.extra_env.update(self.git_env())
        return app

    def test_publish_then_commit_and_push(self):
        app = self.app
        app.wait_for_text(".git-branch", "main")
        # The project runs no command of its own: git waits until the user trusts it.
        self.assertFalse(app.find(".btn-pull").is_enabled())
        app.click(".btn-git-trust")
        app.wait_for_text(".trust-dialog .trust-command", "git")
        app.click(".trust-run")
        wait_for(lambda: app.find(".btn-pull").is_enabled(), what="Pull enabled once trusted")
        app.row("Hello").find_element("css selector", ".btn-publish").click()
        wait_for(lambda: (self.project / "content/fr/blog/hello.md").is_file(), what="the publish")
        wait_for(lambda: app.find(".btn-commit").is_enabled(), what="Commit… enabled")
        app.click(".btn-commit")
        self.assertEqual(app.value(".commit-message"), "Publish “Hello”")
        app.click(".btn-commit-push")
        app.wait_for_text(".notice-text", "Committed and pushed.")
        subject = self.git("log", "-1", "--format=%s", "main", cwd=self.origin).strip()
        self.assertEqual(subject, "Publish “Hello”")
        files = self.git("show", "--name-status", "--format=", "main", cwd=self.origin)
        self.assertIn("content/fr/blog/hello.md", files)


if __name__ == "__main__":
    unittest.main()
