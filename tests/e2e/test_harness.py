"""The harness's own checks, against host_demo (QUILLMOOR_E2E_DEMO): a window with a
counter button, an input echoed through C++, a copy button and a folder picker."""

import json
import os
import subprocess
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
from pathlib import Path

from harness import AppWindowTest, FakeLlm, NodeStandIn, wait_for

DEMO = os.environ.get("QUILLMOOR_E2E_DEMO", "")


class DemoWindow(AppWindowTest):
    program_variable = "QUILLMOOR_E2E_DEMO"
    api_key = None

    def test_window_opens_at_1280x800_and_shrinks_no_further_than_900x600(self):
        self.assertEqual(self.app.inner_size(), (1280, 800))
        self.app.set_window_size(500, 400)
        try:
            wait_for(lambda: self.app.inner_size() == (900, 600), what="the window to stop at 900x600")
        finally:
            self.app.set_window_size(1280, 800)
            wait_for(lambda: self.app.inner_size() == (1280, 800), what="the window to grow back")

    def test_clicks_and_typing_travel_through_the_host(self):
        self.app.click("#count")
        self.app.wait_for_text("#count-label", "Clicked 1")
        self.app.click("button", text="Count")
        self.app.wait_for_text("#count-label", "Clicked 2")
        self.app.type("#field", "héllo `x` ${y}", clear=True)
        self.app.wait_for_text("#echo", "héllo `x` ${y}")
        self.assertEqual(self.app.value("#field"), "héllo `x` ${y}")
        self.assertEqual(self.app.body_class(), "")

    def test_copied_text_lands_on_the_clipboard(self):
        text = "line one\nquote \" backslash \\ backtick ` dollar ${x} é"
        self.app.script("const note = document.getElementById('note'); note.value = arguments[0];"
                        "note.dispatchEvent(new Event('input', {bubbles: true}));", text)
        wait_for(lambda: self.app.script("return document.getElementById('echo').textContent") == text)
        self.app.click("#copy")
        self.app.wait_for_clipboard(text)

    def test_folder_dialog_answers_with_a_typed_path_or_nothing(self):
        # xdotool may drop non-ASCII letters typed into the dialog under Xvfb, so the typed
        # path is ASCII; non-ASCII paths are covered through a written configuration.
        with tempfile.TemporaryDirectory(prefix="quillmoor blog ") as folder:
            self.app.click("#pick")
            self.app.choose_folder(folder)
            self.app.wait_for_text("#picked", folder)
        self.app.click("#pick")
        self.app.cancel_dialog()
        self.app.wait_for_text("#picked", "(cancelled)")

    def test_config_is_written_for_the_user_only(self):
        self.assertEqual(self.app.stored_config()["provider"], "DeepSeek")
        self.assertEqual(self.app.config_path.stat().st_mode & 0o777, 0o600)


class ProgramArguments(unittest.TestCase):
    def test_unknown_arguments_print_usage_and_exit_2(self):
        if not Path(DEMO).is_file():
            self.skipTest("QUILLMOOR_E2E_DEMO does not name the host_demo program")
        result = subprocess.run([DEMO, "--verbose"], capture_output=True, text=True, timeout=20,
                                env={**os.environ, "DISPLAY": ""})
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.strip(), "usage: host_demo [--automation] [--help] [--version]")

    def test_help_and_version_print_and_exit_0_without_a_display(self):
        binary = os.environ.get("QUILLMOOR_BINARY", "")
        if not Path(binary).is_file():
            self.skipTest("QUILLMOOR_BINARY does not name the program")
        for argument, start in (("--help", "usage: quillmoor [--automation]"), ("--version", "quillmoor ")):
            result = subprocess.run([binary, argument], capture_output=True, text=True, timeout=20,
                                    env={**os.environ, "DISPLAY": ""})
            self.assertEqual(result.returncode, 0, argument)
            self.assertTrue(result.stdout.startswith(start), result.stdout)


def post(url, body, headers):
    request = urllib.request.Request(url, data=body, headers=headers, method="POST")
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(request, timeout=20) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


class FakeServices(unittest.TestCase):
    def test_fake_llm_replies_in_script_order_and_records_requests(self):
        with FakeLlm() as llm:
            llm.deepseek_text("first")
            llm.claude_text("from claude")
            llm.reply(FakeLlm.DEEPSEEK, {"error": {"message": "busy"}}, status=503)
            body = json.dumps({"model": "m", "messages": []}).encode()
            headers = {"Content-Type": "application/json", "Authorization": "Bearer k"}
            status, reply = post(llm.base_url + FakeLlm.DEEPSEEK, body, headers)
            self.assertEqual((status, json.loads(reply)["choices"][0]["message"]["content"]), (200, "first"))
            status, reply = post(llm.base_url + FakeLlm.CLAUDE, b"{}", {"x-api-key": "k"})
            self.assertEqual((status, json.loads(reply)["content"][0]["text"]), (200, "from claude"))
            self.assertEqual(post(llm.base_url + FakeLlm.DEEPSEEK, b"{}", {})[0], 503)
            status, reply = post(llm.base_url + FakeLlm.DEEPSEEK, b"{}", {})
            self.assertEqual((status, reply), (500, b"no reply scripted for /chat/completions"))

            first = llm.requests[0]
            self.assertEqual(first["path"], "/chat/completions")
            self.assertEqual(first["body"], body)
            self.assertEqual(first["json"], {"model": "m", "messages": []})
            self.assertIn(("Authorization", "Bearer k"), first["headers"])
            self.assertEqual(llm.env()["QUILLMOOR_ANTHROPIC_BASE_URL"], llm.base_url)

    def test_a_held_reply_waits_for_its_event(self):
        with FakeLlm() as llm:
            release = threading.Event()
            llm.deepseek_text("late", hold=release)
            result = {}
            worker = threading.Thread(target=lambda: result.update(
                reply=post(llm.base_url + FakeLlm.DEEPSEEK, b"{}", {})))
            worker.start()
            llm.wait_for_requests(1)
            self.assertEqual(result, {})
            release.set()
            worker.join(20)
            self.assertEqual(result["reply"][0], 200)

    def test_node_stand_in_records_folder_and_arguments(self):
        with tempfile.TemporaryDirectory() as tmp:
            node = NodeStandIn(tmp, exit_status=3)
            project = Path(tmp) / "blog"
            project.mkdir()
            env = {**os.environ, "PATH": f"{node.bin_dir}{os.pathsep}{os.environ['PATH']}"}
            result = subprocess.run(["node", "scripts/generate-blog-data.js"], cwd=project, env=env, timeout=20)
            self.assertEqual(result.returncode, 3)
            self.assertEqual(node.calls(), [{"cwd": str(project), "args": ["scripts/generate-blog-data.js"]}])


if __name__ == "__main__":
    unittest.main()
