"""End-to-end harness: a program on the window host, in a real window under Xvfb, driven
through WebKitWebDriver.

    class Generation(AppWindowTest):
        def fill_project(self, project):
            (project / "content" / "fr" / "queue").mkdir(parents=True)

        def test_a_generated_post_is_saved(self):
            self.llm.deepseek_text("Body.")
            self.app.type(".form input", "Hello")
            self.app.type(".form textarea", "An angle")
            self.app.click(".btn-generate")
            self.app.wait_for_text(".status-msg", "Saved: hello.md")

Each App gets its own display (unless QUILLMOOR_E2E_USE_DISPLAY=1 and DISPLAY is set), a
temporary HOME and XDG folders, a `node` stand-in on PATH and a WebDriver session on
`binary --automation`. Every wait has a deadline, so a broken program fails a test
instead of hanging it.
"""

import contextlib
import http.server
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection

TIMEOUT = 20
FOLDER_DIALOG_TITLE = "Select blog project folder"
APPLICATION_NAME = "quillmoor"  # the browserName the program answers to


def project_file(site_name="Carnet", social_enabled=True):
    """The text of a usable quillmoor.yaml, so that opening the project writes none."""
    return (f"site_name: {site_name}\nsite_url: https://carnet.example\nauthor: Ann\n"
            f"default_tags: []\nsystem_prompt: You write.\n"
            f"social_enabled: {'true' if social_enabled else 'false'}\n")

# python3-selenium 4.8 converts a capability of its own WebKitGTK options and warns.
warnings.filterwarnings("ignore", message="platform is not a w3c capability")


def wait_for(predicate, timeout=TIMEOUT, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(0.02)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _port_open(port):
    with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=0.2):
        return True
    return False


def _stop(process, grace=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _process_ids():
    return [int(entry.name) for entry in Path("/proc").iterdir() if entry.name.isdigit()]


def _process_stat(pid):
    """The fields of /proc/<pid>/stat after the command name (state, parent, ...); empty
    once the process is gone."""
    try:
        return (Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return []


class Xvfb:
    """An X server on a display number it picks itself (-displayfd), so parallel runs
    never race for the same display."""

    def __init__(self, size="1600x1000x24"):
        self.size = size
        self.display = None
        self.process = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                    raise TimeoutError("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb exited before reporting its display")
                number += chunk
        except BaseException:
            _stop(self.process)
            raise
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        _stop(self.process)


class FakeLlm:
    """A loopback stand-in for both LLM providers: DeepSeek's /chat/completions and
    Claude's /v1/messages. Replies are scripted per path, in order; every request is
    recorded. An unscripted request gets a 500 naming its path."""

    DEEPSEEK = "/chat/completions"
    CLAUDE = "/v1/messages"

    def __init__(self):
        self.requests = []
        self._replies = {}
        self._holds = []
        self._lock = threading.Lock()
        self._server = None
        self._thread = None

    def __enter__(self):
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                fake._answer(self)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        for hold in self._holds:
            hold.set()
        self._server.shutdown()
        self._server.server_close()

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    def env(self):
        """Variables that point the program's LLM client here."""
        return {"QUILLMOOR_DEEPSEEK_BASE_URL": self.base_url,
                "QUILLMOOR_ANTHROPIC_BASE_URL": self.base_url}

    def reply(self, path, body, status=200, content_type="application/json", hold=None):
        """Scripts the next reply on `path`. `body` is bytes, str or a JSON value. With
        `hold` (a threading.Event) the reply waits until the event is set."""
        if not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        if isinstance(body, str):
            body = body.encode()
        if hold is not None:
            self._holds.append(hold)
        with self._lock:
            self._replies.setdefault(path, []).append((status, content_type, body, hold))

    def deepseek_text(self, text, **kwargs):
        self.reply(self.DEEPSEEK, {"choices": [{"message": {"role": "assistant", "content": text}}]}, **kwargs)

    def claude_text(self, text, **kwargs):
        self.reply(self.CLAUDE, {"content": [{"type": "text", "text": text}]}, **kwargs)

    def wait_for_requests(self, count, timeout=TIMEOUT):
        wait_for(lambda: len(self.requests) >= count, timeout, f"{count} LLM request(s)")
        return self.requests[:count]

    def _answer(self, handler):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length)
        try:
            parsed = json.loads(body)
        except ValueError:
            parsed = None
        with self._lock:
            self.requests.append({"path": handler.path, "headers": list(handler.headers.items()),
                                  "body": body, "json": parsed})
            queue = self._replies.get(handler.path) or []
            scripted = queue.pop(0) if queue else None
        if scripted is None:
            scripted = (500, "text/plain", f"no reply scripted for {handler.path}".encode(), None)
        status, content_type, payload, hold = scripted
        if hold is not None:
            hold.wait(TIMEOUT)
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(payload)))
        handler.end_headers()
        handler.wfile.write(payload)


class NodeStandIn:
    """A `node` program that records each call (working folder and arguments) and exits
    with `exit_status`. Put `bin_dir` first on PATH."""

    def __init__(self, folder, exit_status=0):
        self.bin_dir = Path(folder) / "bin"
        self.log = Path(folder) / "node-calls.jsonl"
        self.bin_dir.mkdir(parents=True, exist_ok=True)
        script = self.bin_dir / "node"
        script.write_text(
            f"#!{sys.executable}\n"
            "import json, os, sys\n"
            f"with open({str(self.log)!r}, 'a') as log:\n"
            "    log.write(json.dumps({'cwd': os.getcwd(), 'args': sys.argv[1:]}) + '\\n')\n"
            f"sys.exit({int(exit_status)})\n")
        script.chmod(0o755)

    def calls(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines()]


class App:
    """The program under test in its own window, driven through WebDriver."""

    def __init__(self, binary, config=None, env=None, timeout=TIMEOUT):
        self.binary = str(binary)
        self.config = config
        self.extra_env = dict(env or {})
        self.timeout = timeout
        self.driver = None
        self.tmp = None
        self.env = None
        self._stack = None
        self._driver_process = None

    # --- set-up and tear-down -------------------------------------------------------

    def __enter__(self):
        self._stack = contextlib.ExitStack()
        try:
            self._start()
        except BaseException:
            self._stack.close()
            raise
        return self

    def __exit__(self, *exc):
        self._stack.close()

    def _start(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="quillmoor-e2e-"))
        self._stack.callback(shutil.rmtree, self.tmp, ignore_errors=True)
        self.home = self.tmp / "home"
        self.config_home = self.tmp / "config"
        self.work_dir = self.tmp / "work"
        runtime_dir = self.tmp / "runtime"
        for folder in (self.home, self.config_home, self.work_dir, runtime_dir):
            folder.mkdir(mode=0o700)
        if self.config is not None:
            self.write_config(self.config)
        self.node = NodeStandIn(self.tmp)

        if os.environ.get("QUILLMOOR_E2E_USE_DISPLAY") == "1" and os.environ.get("DISPLAY"):
            display = os.environ["DISPLAY"]
        else:
            display = self._stack.enter_context(Xvfb()).display

        env = {k: v for k, v in os.environ.items()
               if not k.startswith("QUILLMOOR_") and k not in ("DEEPSEEK_API_KEY", "ANTHROPIC_API_KEY",
                                                                "WAYLAND_DISPLAY")}
        env.update({
            "DISPLAY": display,
            "GDK_BACKEND": "x11",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.tmp / "data"),
            "XDG_CACHE_HOME": str(self.tmp / "cache"),
            "XDG_RUNTIME_DIR": str(runtime_dir),
            "PATH": f"{self.node.bin_dir}{os.pathsep}{os.environ.get('PATH', '/usr/bin:/bin')}",
            "NO_PROXY": "127.0.0.1,localhost",
            "no_proxy": "127.0.0.1,localhost",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            # Without a session bus GLib would start one (dbus-launch) that outlives the test.
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
        })
        env.update(self.extra_env)
        self.env = env

        # The driver starts the program with the driver's environment and folder.
        port = free_port()
        self.driver_log = self.tmp / "driver.log"
        log = self._stack.enter_context(open(self.driver_log, "wb"))
        self._driver_process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={port}"], env=env, cwd=self.work_dir,
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self._stack.callback(_stop, self._driver_process)
        wait_for(lambda: _port_open(port) or self._driver_process.poll() is not None,
                 self.timeout, "WebKitWebDriver to listen")
        if self._driver_process.poll() is not None:
            raise RuntimeError("WebKitWebDriver exited:\n" + self.log_text())

        options = webdriver.WebKitGTKOptions()
        options.binary_location = self.binary
        options.add_argument("--automation")
        options.set_capability("browserName", APPLICATION_NAME)
        # A program that does not answer the new-session request must not hang the test.
        RemoteConnection.set_timeout(self.timeout)
        executor = RemoteConnection(f"http://127.0.0.1:{port}", keep_alive=True, ignore_proxy=True)
        self.driver = webdriver.Remote(command_executor=executor, options=options)
        self._stack.callback(self._quit)
        self.driver.set_script_timeout(self.timeout)
        self.driver.set_page_load_timeout(self.timeout)
        wait_for(lambda: self.driver.execute_script("return document.readyState") == "complete",
                 self.timeout, "the page to load")

    def _quit(self):
        # Ending the session closes the view, whose "close" ends the program.
        with contextlib.suppress(WebDriverException, OSError):
            self.driver.quit()

    def kill_program(self):
        """Kills the program as a crash would (SIGKILL): no closing step runs."""
        children = [pid for pid in _process_ids() if _process_stat(pid)[1:2] == [str(self._driver_process.pid)]]
        if not children:
            raise RuntimeError("the program is not running")
        for pid in children:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        wait_for(lambda: all(_process_stat(pid)[:1] in ([], ["Z"]) for pid in children),
                 self.timeout, "the program to end")

    @property
    def config_path(self):
        """The per-user config.json the program reads at start and writes on changes."""
        return self.config_home / "quillmoor" / "config.json"

    def write_config(self, config):
        """Writes the per-user config.json the program reads at start."""
        self.config_path.parent.mkdir(parents=True, exist_ok=True)
        self.config_path.write_text(json.dumps(config, indent=2, ensure_ascii=False))
        self.config_path.chmod(0o600)
        return self.config_path

    def stored_config(self):
        return json.loads(self.config_path.read_text())

    def log_text(self):
        """What the program and the driver printed so far."""
        return self.driver_log.read_text(errors="replace") if self.driver_log.exists() else ""

    # --- the page -------------------------------------------------------------------

    def find(self, css, index=0, text=None):
        return self.find_all(css, text)[index]

    def find_all(self, css, text=None):
        elements = self.driver.find_elements(By.CSS_SELECTOR, css)
        if text is not None:
            elements = [e for e in elements if e.text == text]
        return elements

    def wait_find(self, css, index=0, text=None, timeout=None):
        return wait_for(lambda: len(self.find_all(css, text)) > index and self.find(css, index, text),
                        timeout or self.timeout, f"{css!r} #{index}" + (f" with text {text!r}" if text else ""))

    def row(self, title):
        """The list row whose title reads `title`."""
        def find():
            for item in self.find_all(".panel-left .post-item"):
                if item.find_element(By.CSS_SELECTOR, ".post-item-title").text == title:
                    return item
            return None
        return wait_for(find, self.timeout, f"the row {title!r}")

    def click(self, css, index=0, text=None):
        self.wait_find(css, index, text).click()

    def type(self, css, keys, index=0, clear=False):
        element = self.wait_find(css, index)
        if clear:
            element.clear()
        element.send_keys(keys)

    def text(self, css, index=0):
        return self.wait_find(css, index).text

    def text_contents(self, css):
        """The texts of every element `css` as the program set them (textContent): the
        stylesheet upper-cases some labels on screen."""
        return self.script("return Array.from(document.querySelectorAll(arguments[0]), e => e.textContent)",
                           css)

    def wait_for_text_contents(self, css, expected, timeout=None):
        wait_for(lambda: self.text_contents(css) == expected, timeout or self.timeout,
                 f"{css!r} to read {expected!r}")

    def value(self, css, index=0):
        return self.wait_find(css, index).get_property("value")

    def classes(self, css, index=0):
        return (self.wait_find(css, index).get_attribute("class") or "").split()

    def wait_for_text(self, css, text, index=0, timeout=None):
        def matches():
            found = self.find_all(css)
            return len(found) > index and found[index].text == text
        wait_for(matches, timeout or self.timeout, f"{css!r} #{index} to read {text!r}")

    def wait_for_class(self, css, class_name, index=0, present=True, timeout=None):
        wait_for(lambda: (class_name in self.classes(css, index)) == present, timeout or self.timeout,
                 f"{css!r} #{index} to {'have' if present else 'lose'} class {class_name!r}")

    def script(self, js, *args):
        return self.driver.execute_script(js, *args)

    def body_class(self):
        return self.script("return document.body.className")

    def inner_size(self):
        return tuple(self.script("return [window.innerWidth, window.innerHeight]"))

    def set_window_size(self, width, height):
        self.driver.set_window_rect(width=width, height=height)

    # --- the desktop ----------------------------------------------------------------

    def _x(self, *command, check=True):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, check=check,
                              timeout=self.timeout)

    def clipboard(self):
        """The clipboard's text, read while the program (its owner) runs."""
        result = self._x("xclip", "-o", "-selection", "clipboard", check=False)
        return result.stdout if result.returncode == 0 else None

    def wait_for_clipboard(self, text, timeout=None):
        wait_for(lambda: self.clipboard() == text, timeout or self.timeout, f"clipboard to hold {text!r}")

    def dialog_window(self, title=FOLDER_DIALOG_TITLE):
        result = self._x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def choose_folder(self, path, title=FOLDER_DIALOG_TITLE):
        """Answers the open folder dialog with `path` as a user would type it. WebDriver
        cannot reach the dialog; xdotool can. The chooser may open on its "Recent" view,
        which ignores a typed location, so the user first goes to a folder view (alt+Home),
        then opens the location bar (ctrl+L), replaces its text and presses Return."""
        window = wait_for(lambda: self.dialog_window(title), self.timeout, f"the {title!r} dialog")
        self._x("xdotool", "windowfocus", "--sync", window)
        for keys in ("alt+Home", "ctrl+l", "ctrl+a"):
            self._x("xdotool", "key", "--clearmodifiers", keys)
        self._x("xdotool", "type", "--delay", "5", str(path))
        self._x("xdotool", "key", "Return")
        wait_for(lambda: self.dialog_window(title) is None, self.timeout, f"the {title!r} dialog to close")

    def cancel_dialog(self, title=FOLDER_DIALOG_TITLE):
        window = wait_for(lambda: self.dialog_window(title), self.timeout, f"the {title!r} dialog")
        self._x("xdotool", "windowfocus", "--sync", window)
        self._x("xdotool", "key", "Escape")
        wait_for(lambda: self.dialog_window(title) is None, self.timeout, f"the {title!r} dialog to close")


_PROJECT_CONFIG = object()


class AppWindowTest(unittest.TestCase):
    """A test of the program in its window. setUp skips the test when the program is not
    built, makes a project folder (`fill_project` writes its files), starts the fake LLM
    and, unless `start_in_setup` is false, the program configured for the project as
    `self.app`. Whatever a test starts ends with it, and its folders are removed.

    A subclass says what differs: the variable naming the program, the provider and key
    in the stored configuration, the start of the project folder's name, and whether the
    programs a test starts share one state folder (`self.state_home`), so that a later
    start finds what an earlier one left."""

    program_variable = "QUILLMOOR_BINARY"
    provider = "DeepSeek"
    api_key = "sk-test"
    project_prefix = "quillmoor-e2e-project-"
    start_in_setup = True
    share_state = False

    def setUp(self):
        self.binary = os.environ.get(self.program_variable, "")
        if not Path(self.binary).is_file():
            self.skipTest(f"{self.program_variable} does not name the program")
        self.project = self.new_project(self.project_prefix)
        self.state_home = self.temp_folder("quillmoor-e2e-state-") if self.share_state else None
        self.llm = self.enterContext(FakeLlm())
        if self.start_in_setup:
            self.app = self.start()

    def fill_project(self, project):
        """Writes the files of a new project folder, which is empty otherwise."""

    def temp_folder(self, prefix):
        """A new folder, removed after the test."""
        folder = Path(tempfile.mkdtemp(prefix=prefix))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        return folder

    def new_project(self, prefix):
        """A new project folder whose name starts with `prefix`, filled by `fill_project`."""
        project = self.temp_folder(prefix)
        self.fill_project(project)
        return project

    def project_config(self):
        """The configuration the program starts with: the project, the provider and the key."""
        return {"project_path": str(self.project), "provider": self.provider, "api_key": self.api_key}

    def new_app(self, config=_PROJECT_CONFIG):
        """The program, not started yet, pointed at the fake LLM: for a `with` block that
        ends it before the test does. With `config` None no configuration is written."""
        if config is _PROJECT_CONFIG:
            config = self.project_config()
        shared = {"XDG_STATE_HOME": str(self.state_home)} if self.state_home else {}
        return App(self.binary, config=config, env={**self.llm.env(), **shared})

    def start(self, config=_PROJECT_CONFIG):
        """Starts the program for the rest of the test."""
        return self.enterContext(self.new_app(config))
