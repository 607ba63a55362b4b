"""Every symbol the interface draws has a glyph on this machine: the theme button's sun and
moon and the X card's letter are drawn from a font, not as the missing-glyph box."""

import unittest

from harness import AppWindowTest

# Draws `text` in the font of the element `css` at a large size on a canvas, and the same
# for two code points that no font has (private use, plane 16). A symbol without a glyph is
# drawn exactly like them; a real glyph is not.
DRAWING = """
const [css] = arguments;
const element = document.querySelector(css);
const style = getComputedStyle(element);
const font = `64px ${style.fontFamily}`;
function draw(text) {
  const canvas = document.createElement('canvas');
  canvas.width = 160;
  canvas.height = 120;
  const g = canvas.getContext('2d');
  g.font = font;
  g.textBaseline = 'top';
  g.fillStyle = '#000';
  g.fillText(text, 10, 10);
  return g.getImageData(0, 0, canvas.width, canvas.height).data;
}
const same = (a, b) => a.every((v, i) => v === b[i]);
const glyph = draw(element.textContent.trim());
const box = draw('\\u{10FFFD}');
const other_box = draw('\\u{10FFFC}');
return {
  text: element.textContent.trim(),
  inked: glyph.some(v => v !== 0),
  boxes_alike: same(box, other_box),
  like_a_box: same(glyph, box) || same(glyph, other_box),
};
"""

SOCIAL = '{"linkedin": "Lisez notre article.", "twitter": "Nouvel article."}'


class Glyphs(AppWindowTest):
    project_prefix = "quillmoor-glyphs-"
    api_key = None

    def fill_project(self, project):
        queue = project / "content" / "fr" / "queue"
        queue.mkdir(parents=True)
        (project / "content" / "fr" / "blog").mkdir(parents=True)
        (queue / "article.md").write_text(
            '---\ntitle: "Article"\ndescription: "Un article"\ndate: "2025-01-10"\n'
            'lang: "fr"\nstatus: "draft"\n---\n\nTexte.')
        (queue / "article.social.json").write_text(SOCIAL)

    def assert_drawn(self, app, css):
        drawn = app.script(DRAWING, css)
        self.assertTrue(drawn["inked"], drawn)
        self.assertFalse(drawn["like_a_box"], drawn)

    def test_theme_button_and_x_card_symbols_have_glyphs(self):
        app = self.app
        app.click(".post-item")
        app.wait_for_text(".social-icon-x", "𝕏")
        self.assert_drawn(app, ".social-icon-x")
        # Both faces of the theme button: the sun, then the moon.
        for _ in range(2):
            self.assert_drawn(app, ".btn-theme")
            app.click(".btn-theme")


if __name__ == "__main__":
    unittest.main()
