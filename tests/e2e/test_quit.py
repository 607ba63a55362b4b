"""Quitting on a signal in the real window: SIGTERM ends the project's command that is
still running, with every process of its group, and SIGINT keeps the text typed a moment
ago as a draft; either way the program exits with 0 and asks nothing."""

import json
import os
import signal
import sys
import unittest

from harness import AppWindowTest, _process_ids, _process_stat, wait_for

# JSON is YAML too.
PROJECT_FILE = json.dumps({
    "site_name": "Quit", "site_url": "https://quit.example", "author": "Someone",
    "default_tags": [], "system_prompt": "You write.", "social_enabled": True,
    "content_paths": {"langs": {"fr": {"queue": "content/fr/queue", "blog": "content/fr/blog"}}},
    "publish_command": ["sh", "-c", "(sleep 300) & sleep 300"],
})
ORIGINAL = '---\ntitle: "First"\nstatus: "draft"\n---\n\nText.'
TYPED = "Typed a moment before the signal"

# Starts the program as its child and writes down its process id and, once it has ended,
# its exit status as waitpid reports it (negative for a signal): WebKitWebDriver, the
# program's usual parent, tells neither.
WRAPPER = """\
import os, subprocess, sys
program = subprocess.Popen([{binary!r}] + sys.argv[1:], close_fds=False)
with open({pid_file!r} + ".part", "w") as out:
    out.write(str(program.pid))
os.rename({pid_file!r} + ".part", {pid_file!r})
status = program.wait()
with open({status_file!r} + ".part", "w") as out:
    out.write(str(status))
os.rename({status_file!r} + ".part", {status_file!r})
sys.exit(status if status >= 0 else 128 - status)
"""


def alive(pid):
    return _process_stat(pid)[:1] not in ([], ["Z"])


def group_members(group):
    """The live processes of process group `group`."""
    return [pid for pid in _process_ids() if _process_stat(pid)[2:3] == [str(group)] and alive(pid)]


class QuitOnSignal(AppWindowTest):
    project_prefix = "quillmoor-quit-"
    start_in_setup = False
    share_state = True

    def fill_project(self, project):
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        self.post = queue / "first.md"
        self.post.write_text(ORIGINAL)

    def start_wrapped(self):
        """Starts the program through WRAPPER; returns its process id."""
        folder = self.temp_folder("quillmoor-quit-wrapper-")
        self.pid_file, self.status_file = folder / "pid", folder / "status"
        wrapper = folder / "quillmoor"
        wrapper.write_text(f"#!{sys.executable}\n" + WRAPPER.format(
            binary=self.binary, pid_file=str(self.pid_file), status_file=str(self.status_file)))
        wrapper.chmod(0o755)
        self.binary = str(wrapper)
        self.app = self.start()
        pid = int(wait_for(lambda: self.pid_file.is_file() and self.pid_file.read_text(),
                           what="the program's process id"))
        self.addCleanup(lambda: alive(pid) and os.kill(pid, signal.SIGKILL))
        return pid

    def exit_status(self):
        """The program's exit status once it has ended by itself."""
        return int(wait_for(lambda: self.status_file.is_file() and self.status_file.read_text(),
                            what="the program to exit"))

    def drafts(self):
        return list((self.state_home / "quillmoor" / "drafts").glob("*.json"))

    def test_sigterm_ends_the_running_command_and_its_group(self):
        program = self.start_wrapped()
        self.app.click(".btn-publish")
        self.app.click(".trust-dialog .trust-run")

        def command_group():
            # The command leads a group of its own; its subshell's sleep shares it.
            leaders = [pid for pid in _process_ids()
                       if _process_stat(pid)[1:3] == [str(program), str(pid)]]
            return leaders and len(group_members(leaders[0])) >= 2 and leaders[0]
        group = wait_for(command_group, what="the command and its background sleep")
        self.addCleanup(lambda: group_members(group) and os.killpg(group, signal.SIGKILL))

        os.kill(program, signal.SIGTERM)
        self.assertEqual(self.exit_status(), 0)
        wait_for(lambda: not group_members(group), 5, "the command's group to end")

    def test_sigint_keeps_unsaved_text_as_a_draft_without_asking(self):
        program = self.start_wrapped()
        self.app.click(".post-item-title", text="First")
        self.app.type(".md-editor", TYPED, clear=True)
        # The program has the text once the button shows it unsaved; the draft's file waits
        # for a pause in typing, which the signal comes before.
        self.app.wait_for_text(".editor-wrap .btn-primary", "Save changes ●")

        os.kill(program, signal.SIGINT)
        self.assertEqual(self.exit_status(), 0)
        self.assertEqual(self.post.read_text(), ORIGINAL)
        drafts = self.drafts()
        self.assertEqual(len(drafts), 1)
        self.assertIn(TYPED, drafts[0].read_text())


if __name__ == "__main__":
    unittest.main()
