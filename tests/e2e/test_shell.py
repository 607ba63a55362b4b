"""The application shell in the real window: the setup screen at first start, a folder
chosen through the system dialog, the main layout at the next start, "Change folder",
the settings dialog, the theme button, and long texts typed into the inputs."""

import json
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from harness import AppWindowTest, project_file, wait_for

SITE_NAME = "Carnet de bord"

PROJECT_FILE = project_file(SITE_NAME, social_enabled=False)

SETUP_BUTTON = "Open Project Folder"

# About 1,500 characters a user might type: letters, digits, single spaces, punctuation
# and accented letters. It avoids what Markdown would turn into markup, so the preview
# shows it as plain paragraphs.
PLAIN_TEXT = " ".join([
    "Été 2024, à Besançon: 17 cafés, 3 crêpes et 1 thé glacé pour 12,50 euros.",
    "Où est passée l'âme des forêts? (Réponse: sous 42 % des chênes, dit-on.)",
    "Çà et là, Zoë et Noël comptent 0123456789 moutons; Ægir rêve d'œufs brouillés.",
    "Über-müde Bären fühlen sich naïfs, señor; el niño añade 5 + 7 = 12 / 2.",
    "Quoted \"words\" and 'single' ones, a semi; colon: comma, full stop.",
]) + " "
PLAIN_TEXT = (PLAIN_TEXT * 5).strip()

# For a plain input, anything goes: Markdown markers, braces, backslashes, dollars.
RICH_TEXT = (PLAIN_TEXT[:1200] + " *bold* _under_ `tick` #hash [link](x) <tag> a&b @me "
             "C:\\dossier\\neuf ${prix} 100% {brace} ~tilde~ |pipe| ^caret^ = done.")


def post_file(title, body, status="draft"):
    return f'---\ntitle: "{title}"\ndescription: "About {title}"\ndate: "2025-01-10"\n' \
           f'lang: "fr"\nstatus: "{status}"\n---\n\n{body}'


def type_slowly(app, css, text, chunk=150):
    """Types `text` in pieces, each well inside the driver's command timeout: every
    keystroke makes a round trip through the program."""
    element = app.wait_find(css)
    for start in range(0, len(text), chunk):
        element.send_keys(text[start:start + chunk])


def first_screen_node(app, css):
    """The tag of the first node beside the screen `css`: the stylesheet on either screen."""
    return app.script("return document.querySelector(arguments[0]).parentElement.firstElementChild.tagName", css)


def wait_for_setup_screen(app):
    app.wait_find(".setup-screen .btn-primary", text=SETUP_BUTTON)
    assert first_screen_node(app, ".setup-screen") == "STYLE", "the setup screen follows the stylesheet"


def wait_for_main_layout(app, project):
    app.wait_for_text_contents(".topbar-project-name", [SITE_NAME])
    # The path is one line cut with an ellipsis, which hides it from the driver's
    # rendered text.
    app.wait_for_text_contents(".topbar-path", [str(project)])
    # The lists are loaded without pressing refresh.
    app.wait_for_text_contents(".panel-left .section-label", ["Queue (1)", "Published (1)"])
    assert first_screen_node(app, ".layout") == "STYLE", "the main layout follows the stylesheet"


TYPED_KEY = "  sk-ant-é2e key \u00a0 "


class ShellTest(AppWindowTest):
    project_prefix = "quillmoor-shell-"

    def setUp(self):
        super().setUp()
        if self.start_in_setup:
            wait_for_main_layout(self.app, self.project)

    def fill_project(self, project):
        """One queued and one published French post."""
        (project / "quillmoor.yaml").write_text(PROJECT_FILE)
        queue = project / "content" / "fr" / "queue"
        published = project / "content" / "fr" / "blog"
        queue.mkdir(parents=True)
        published.mkdir(parents=True)
        (queue / "brouillon.md").write_text(post_file("Brouillon", "Un brouillon."))
        (published / "ancien.md").write_text(post_file("Ancien", "Un ancien.", "published"))
        # A second sub-folder keeps the folder dialog from completing a typed path into
        # "content", its only sub-folder otherwise.
        (project / "scripts").mkdir()
        (project / "scripts" / "generate-blog-data.js").write_text("")


class StartAndFolder(ShellTest):
    start_in_setup = False

    def test_first_start_shows_setup_and_a_chosen_folder_opens_the_project_now_and_next_time(self):
        # A space in the folder name is stored and shown unchanged. The path stays ASCII:
        # xdotool sometimes drops a typed accented letter.
        project = self.new_project("quillmoor shell ")
        app = self.start(config=None)
        wait_for_setup_screen(app)
        self.assertFalse(app.config_path.exists())

        self.assertEqual(app.inner_size(), (1280, 800))
        app.set_window_size(500, 400)
        try:
            wait_for(lambda: app.inner_size() != (1280, 800), what="the window to shrink")
            width, height = app.inner_size()
            self.assertGreaterEqual(width, 900)
            self.assertGreaterEqual(height, 600)
        finally:
            app.set_window_size(1280, 800)
            wait_for(lambda: app.inner_size() == (1280, 800), what="the window to grow back")

        # Cancelling the dialog changes nothing.
        app.click(".setup-screen .btn-primary", text=SETUP_BUTTON)
        app.cancel_dialog()
        wait_for_setup_screen(app)
        self.assertFalse(app.config_path.exists())

        app.click(".setup-screen .btn-primary", text=SETUP_BUTTON)
        app.choose_folder(f"{project}/")
        wait_for_main_layout(app, project)
        self.assertEqual(app.find_all(".setup-screen"), [])
        self.assertEqual(app.text(".provider-badge"), "DeepSeek")
        self.assertEqual(app.stored_config(), {"project_path": str(project), "provider": "DeepSeek", "api_key": None})
        self.assertEqual(app.config_path.stat().st_mode & 0o777, 0o600)

        # The next start, with the configuration just written, opens on the project.
        again = self.start(config=app.stored_config())
        wait_for_main_layout(again, project)
        self.assertEqual(again.find_all(".setup-screen"), [])

    def test_change_folder_brings_the_setup_screen_back_now_and_next_time(self):
        project = self.new_project("quillmoor é ")
        app = self.start(config={"project_path": str(project), "provider": "Claude", "api_key": "sk-kept"})
        wait_for_main_layout(app, project)
        self.assertEqual(app.text(".provider-badge"), "Claude")

        app.click(".topbar .btn-danger", text="Change folder")
        wait_for_setup_screen(app)
        self.assertEqual(app.find_all(".layout"), [])
        self.assertEqual(app.stored_config(), {"project_path": None, "provider": "Claude", "api_key": "sk-kept"})

        again = self.start(config=app.stored_config())
        wait_for_setup_screen(again)
        self.assertEqual(again.find_all(".layout"), [])


class SettingsAndTheme(ShellTest):
    api_key = None

    def open_settings(self):
        self.app.click(".topbar .btn-icon[title='Settings']")
        return self.app.wait_find(".modal .key-input-row input")

    def test_settings_store_claude_with_a_trimmed_key_and_mask_it_on_reopening(self):
        app = self.app
        key_input = self.open_settings()
        self.assertEqual(app.text(".modal-header h2"), "Settings")
        self.assertEqual(key_input.get_attribute("type"), "password")
        self.assertEqual(app.text(".modal .provider-btn.active .provider-btn-name"), "DeepSeek")

        app.click(".modal .provider-btn", index=1)
        app.wait_for_text(".modal .provider-btn.active .provider-btn-name", "Claude")
        app.wait_for_text_contents(".modal .settings-field label", ["LLM Provider", "Anthropic API Key"])
        # Spaces and a no-break space around the key: the driver would type a tab as a
        # Tab key press.
        app.type(".modal .key-input-row input", TYPED_KEY)
        app.click(".modal .btn-toggle-key")
        wait_for(lambda: app.find(".modal .key-input-row input").get_attribute("type") == "text",
                 what="the key to show")
        app.click(".modal-footer .btn-primary", text="Save")

        app.wait_for_text(".modal .settings-saved", "Saved ✓")
        app.wait_for_text(".topbar .provider-badge", "Claude")
        self.assertEqual(app.stored_config(),
                         {"project_path": str(self.project), "provider": "Claude", "api_key": "sk-ant-é2e key"})
        self.assertEqual(app.config_path.stat().st_mode & 0o777, 0o600)
        # The input keeps what was typed; only the stored key is trimmed.
        self.assertEqual(app.value(".modal .key-input-row input"), TYPED_KEY)

        app.click(".modal-header .btn-icon", text="✕")
        wait_for(lambda: not app.find_all(".modal") and not app.find_all(".modal-backdrop"),
                 what="the dialog to close")

        key_input = self.open_settings()
        self.assertEqual(key_input.get_attribute("type"), "password")
        self.assertEqual(key_input.get_property("value"), "sk-ant-é2e key")
        self.assertEqual(app.text(".modal .provider-btn.active .provider-btn-name"), "Claude")
        self.assertEqual(app.find_all(".modal .settings-saved"), [])

    def test_theme_button_switches_body_class_and_its_own_title(self):
        app = self.app
        # Wait until the start-up theme detection has given the button its first look,
        # so a click cannot race with it.
        prefers_light = app.script("return window.matchMedia('(prefers-color-scheme: light)').matches")
        first_title = "Switch to dark mode" if prefers_light else "Switch to light mode"
        wait_for(lambda: app.find(".topbar .btn-theme").get_attribute("title") == first_title,
                 what=f"the theme button to read {first_title!r}")

        expected = [("light", "Switch to dark mode", "🌙"), ("dark", "Switch to light mode", "☀")]
        if prefers_light:
            expected.reverse()
        for body_class, title, icon in expected:
            app.click(".topbar .btn-theme")
            wait_for(lambda: app.body_class() == body_class, what=f"body class {body_class!r}")
            wait_for(lambda: app.find(".topbar .btn-theme").get_attribute("title") == title,
                     what=f"the theme button to read {title!r}")
            self.assertEqual(app.text(".topbar .btn-theme"), icon)


class TypingKeepsEveryCharacter(ShellTest):
    def test_long_title_reaches_the_input_and_the_generation_request(self):
        app = self.app
        title_input = ".panel-center .form input"
        type_slowly(app, title_input, RICH_TEXT)
        wait_for(lambda: app.value(title_input) == RICH_TEXT, what="the title input to hold the text")
        # Typing the summary re-renders the form; the title survives it.
        app.type(".panel-center .form textarea", "Un angle")
        wait_for(lambda: app.find(".btn-generate").is_enabled(), what="the generate button")
        self.assertEqual(app.value(title_input), RICH_TEXT)

        # The program's own copy of the title is what it sends to the provider.
        self.llm.deepseek_text("Corps.")
        self.llm.deepseek_text(json.dumps({"linkedin": "L", "twitter": "T"}))
        app.click(".btn-generate")
        request = self.llm.wait_for_requests(1)[0]
        prompt = request["json"]["messages"][1]["content"]
        self.assertIn(f'Write a blog post with this title: "{RICH_TEXT}"\n', prompt)

    def test_long_text_reaches_the_editor_the_preview_and_the_file(self):
        app = self.app
        for item in app.find_all(".panel-left .post-item"):
            if item.find_element(By.CSS_SELECTOR, ".post-item-title").text == "Brouillon":
                item.click()
                break
        else:
            self.fail("the queued post is not listed")
        app.wait_find(".md-editor")

        first, second = PLAIN_TEXT[:800].strip(), PLAIN_TEXT[800:].strip()
        typed = f'---\ntitle: "Brouillon"\nstatus: "draft"\n---\n\n{first}\n\n{second}'
        # The driver types a line feed as nothing; a user presses Enter.
        app.find(".md-editor").clear()
        type_slowly(app, ".md-editor", typed.replace("\n", Keys.ENTER))
        wait_for(lambda: app.value(".md-editor") == typed, what="the editor to hold the text")
        app.wait_for_text_contents(".preview-content p", [first, second])

        app.click(".editor-wrap .btn-primary", text="Save changes ●")
        app.wait_for_text(".status-msg", "Saved.")
        self.assertEqual((self.project / "content" / "fr" / "queue" / "brouillon.md").read_text(), typed)


if __name__ == "__main__":
    unittest.main()
