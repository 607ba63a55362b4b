/*
 * Checks the text of the style sheet itself, with no browser: every test searches `kStylesheet` as
 * a string. For the themes, `block_of` cuts out the declarations of one rule and
 * `custom_properties` turns them into a map, so that palettes can be compared by name and value.
 * The other tests look at the order of the rules, the class selectors, the panel widths and the
 * shared font rule directly in the text. The matches depend on how the sheet is laid out, such as
 * one space before an opening brace and a blank line between rules, so reformatting it can fail a
 * test without changing a style.
 */
#include "screens/stylesheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <string_view>

#include "state/user/ui_state.h"

namespace quillmoor::test {
namespace {

// The declarations between the brace that follows `selector` and the matching close.
std::string_view block_of(std::string_view css, std::string_view selector) {
  // The brace is part of the search, so "body.light" finds its own rule and not a longer selector
  // that starts the same way. The first match wins, and a selector that is absent gives an empty
  // view, which the callers must rule out where empty would pass.
  const auto at = css.find(std::string(selector) + " {");
  if (at == std::string_view::npos) return {};
  const auto open = css.find('{', at);
  // The block ends at the first closing brace, so the selector must name a rule that holds plain
  // declarations and no nested rules. The result points into `css` and is valid only as long as
  // that text is.
  const auto close = css.find('}', open);
  return css.substr(open + 1, close - open - 1);
}

// The custom properties a block declares, by name.
std::map<std::string, std::string> custom_properties(std::string_view block) {
  std::map<std::string, std::string> out;
  // The regex iterators keep pointing into this string, so it has to outlive the loop.
  const std::string text(block);
  // Group 1 is the name and group 2 the value up to the semicolon: "--bg: #fff;" gives "--bg" and
  // "#fff". A use such as "var(--bg)" has no colon after the name and is not taken for a
  // declaration, and a declaration without its semicolon is not seen.
  static const std::regex declaration(R"((--[a-z0-9-]+):\s*([^;]+);)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration);
       it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

// A forced theme looks exactly like the operating system's theme of the same kind.
TEST(Stylesheet, ForcedThemesRepeatThePaletteOfTheirScheme) {
  // The sheet is dark by default: `:root` holds the dark values, and the light ones replace them
  // under the media query.
  const auto os_dark = custom_properties(block_of(kStylesheet, ":root"));
  const auto os_light = custom_properties(block_of(kStylesheet, "body:not(.dark)"));
  const auto forced_light = custom_properties(block_of(kStylesheet, "body.light"));
  const auto forced_dark = custom_properties(block_of(kStylesheet, "body.dark"));
  // A missing rule gives an empty map. Without this check the loop below would run zero times and
  // the comparisons of empty maps would pass.
  ASSERT_FALSE(forced_dark.empty());
  EXPECT_EQ(forced_light, os_light);
  // Equal sizes, together with each forced name being found in `os_light` below, prove that both
  // sets of names are the same.
  EXPECT_EQ(forced_dark.size(), os_light.size()) << "both themes set the same colours";
  for (const auto& [property, value] : forced_dark) {
    SCOPED_TRACE(property);
    EXPECT_TRUE(os_light.contains(property));
    // `:root` also declares the "--light-" and "--dark-" palettes, so it can't be compared as a
    // whole map; each property is looked up instead.
    const auto it = os_dark.find(property);
    ASSERT_NE(it, os_dark.end());
    EXPECT_EQ(it->second, value);
  }
}

// Each colour is written once, in the palettes at the root; the themes only name them.
TEST(Stylesheet, ThemesNameTheirColoursFromOnePalette) {
  for (const char* theme : {"body:not(.dark)", "body.light", "body.dark"}) {
    SCOPED_TRACE(theme);
    const std::string_view block = block_of(kStylesheet, theme);
    ASSERT_FALSE(block.empty());
    // Hex colours begin with '#', so a single one inside a theme's block is enough to fail.
    EXPECT_EQ(block.find('#'), std::string_view::npos) << "a colour written in a theme";
  }
  const auto root = custom_properties(block_of(kStylesheet, ":root"));
  for (const auto& [property, value] : custom_properties(block_of(kStylesheet, "body.light"))) {
    SCOPED_TRACE(property);
    // substr(2) drops the leading dashes before the prefix goes on: "--bg" must have both
    // "--light-bg" and "--dark-bg" in the root. Walking `body.light` alone is enough, because the
    // test above holds the themes to the same names.
    EXPECT_TRUE(root.contains("--light-" + property.substr(2)));
    EXPECT_TRUE(root.contains("--dark-" + property.substr(2)));
  }
}

// The three body selectors have equal specificity, so where two of them match the same body, the
// later one in the sheet wins.
TEST(Stylesheet, ThemeRulesComeInPrecedenceOrder) {
  const auto root = kStylesheet.find(":root {");
  const auto media = kStylesheet.find("@media (prefers-color-scheme: light)");
  const auto os_light = kStylesheet.find("body:not(.dark) {");
  const auto forced_light = kStylesheet.find("body.light {");
  const auto forced_dark = kStylesheet.find("body.dark {");
  // Only the last position needs this check. npos is the largest value there is, so any earlier
  // rule that is missing fails one of the comparisons below.
  ASSERT_NE(forced_dark, std::string_view::npos);
  EXPECT_LT(root, media);
  EXPECT_LT(media, os_light);
  EXPECT_LT(os_light, forced_light);
  EXPECT_LT(forced_light, forced_dark);
}

// Every class a view puts on an element, shell and workspaces alike.
TEST(Stylesheet, StylesEveryClassTheViewsUse) {
  // clang-format off
  constexpr std::string_view kClasses[] = {
      // Shell
      "layout", "topbar", "topbar-title", "topbar-project-name", "mode-tabs", "tab", "active",
      "topbar-path", "provider-badge", "btn-small", "btn-danger", "btn-theme", "btn-icon",
      "panels", "panel", "panel-left", "panel-center", "panel-right", "panel-resizer",
      "setup-screen", "setup-card", "setup-subtitle", "setup-hint", "btn-primary",
      "setup-recent", "setup-recent-label", "setup-recent-list", "recent-project",
      "recent-project-path", "recent-project-note",
      "modal-backdrop", "modal", "modal-header", "modal-body", "modal-footer", "settings-field",
      "provider-selector", "provider-btn", "provider-btn-name", "provider-btn-model",
      "key-input-row", "btn-toggle-key", "settings-hint", "settings-saved",
      // Lists
      "lang-tabs", "section-label", "section-label-published", "post-item", "selected",
      "post-item-title", "post-item-date", "post-item-actions", "btn-micro", "btn-publish",
      "btn-delete", "pair-marker", "missing", "list-sort", "list-sort-label", "sort-choice",
      // Forms and editor
      "form", "field", "field-row", "btn-generate", "status-msg", "editor-wrap", "md-editor",
      "conflict-actions",
      // Preview
      "preview-meta", "preview-lang-badge", "preview-date", "preview-reading", "pair-link", "status-badge", "published", "draft",
      "btn-translate", "preview-translation",
      "preview-empty", "blog-content", "social-section", "social-heading", "social-card",
      "social-card-header", "social-icon", "social-icon-x", "social-card-body", "btn-copy",
      "char-count", "over", "social-fold",
      // Notices
      "notice", "notice-text", "notice-action", "notice-close",
      // Defined for completeness, used by no view
      "empty-hint", "setup-field",
  };
  // clang-format on
  const std::string css(kStylesheet);
  for (auto cls : kClasses) {
    SCOPED_TRACE(std::string(cls));
    // The lookahead refuses a longer name, so ".panel-left" alone does not count as a style for
    // "panel".
    const std::regex selector("\\." + std::string(cls) + "(?![a-zA-Z0-9_-])");
    EXPECT_TRUE(std::regex_search(css, selector));
  }
}

// The page keeps a dragged border within the panels' `min-width`s, the program within its
// own minimums: they must agree, or a stored width would differ from the one shown.
TEST(Stylesheet, PanelMinimumsAreTheProgramsMinimums) {
  struct Case {
    std::string_view selector;
    int minimum;
  };
  for (const Case& c :
       {Case{".panel-left", kMinListWidth}, Case{".panel-center", kMinCenterWidth}}) {
    SCOPED_TRACE(std::string(c.selector));
    // The px and the semicolon are part of the search, so a minimum of 200 is not satisfied by
    // 2000px. A missing panel rule gives an empty block and fails here too.
    EXPECT_NE(block_of(kStylesheet, c.selector).find(fmt::format("min-width: {}px;", c.minimum)),
              std::string_view::npos);
  }
}

TEST(Stylesheet, ButtonsInheritThePageFont) {
  // `.btn-copy` must stay the last selector of the shared rule, directly before its brace, since
  // the whole group is found from it.
  const auto at = kStylesheet.find(".btn-copy {\n  font-family: inherit;");
  ASSERT_NE(at, std::string_view::npos);
  // The group runs from the blank line before the rule up to `.btn-copy`, so its list of selectors
  // must not contain a blank line. The names below are searched with their comma, which makes them
  // entries of the list and not parts of longer names.
  const auto group =
      kStylesheet.substr(kStylesheet.rfind("\n\n", at), at - kStylesheet.rfind("\n\n", at));
  for (auto cls : {".tab,", ".btn-primary,", ".btn-small,", ".btn-micro,", ".btn-icon,",
                   ".btn-theme,", ".provider-btn,"})
    EXPECT_NE(group.find(cls), std::string_view::npos) << cls;
}

}  // namespace
}  // namespace quillmoor::test
