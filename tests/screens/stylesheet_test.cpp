#include "screens/stylesheet.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <string_view>

namespace quillmoor {
namespace {

struct PaletteEntry {
  std::string_view property;
  std::string_view dark;
  std::string_view light;
};

constexpr std::array<PaletteEntry, 19> kPalette{{
    {"--bg0", "#140a1a", "#faf7ff"},      {"--bg1", "#1f1530", "#f1ebf9"},
    {"--bg2", "#2d1f42", "#e7ddf3"},      {"--bg3", "#271a3a", "#dcceec"},
    {"--border", "#3d2f52", "#cbb9e0"},   {"--border2", "#2d1f42", "#e7ddf3"},
    {"--text1", "#e6d4f5", "#33244a"},    {"--text2", "#a88fb8", "#574473"},
    {"--text3", "#7d6d8a", "#8b7aa3"},    {"--green", "#52d97c", "#1f7a45"},
    {"--green-bg", "#2a9d52", "#1b6d3d"}, {"--red", "#ff6b8a", "#c02f52"},
    {"--red-bg", "#c93a5a", "#a82846"},   {"--blue", "#9d7aff", "#6b3fb8"},
    {"--blue-bg", "#6b3fb8", "#5c34a0"},  {"--blue-dark", "#2f2050", "#e6dcf7"},
    {"--accent", "#9d7aff", "#6b3fb8"},   {"--yellow", "#e0b040", "#96700f"},
    {"--orange", "#e08a4a", "#b5602a"},
}};

// The declarations between the brace that follows `selector` and the matching close.
std::string_view block_of(std::string_view css, std::string_view selector) {
  const auto at = css.find(std::string(selector) + " {");
  if (at == std::string_view::npos) return {};
  const auto open = css.find('{', at);
  const auto close = css.find('}', open);
  return css.substr(open + 1, close - open - 1);
}

bool declares(std::string_view block, std::string_view property, std::string_view value) {
  return block.find(std::string(property) + ": " + std::string(value) + ";") !=
         std::string_view::npos;
}

TEST(Stylesheet, DeclaresBothPalettesInEachThemeRule) {
  const auto root = block_of(kStylesheet, ":root");
  const auto os_light = block_of(kStylesheet, "body:not(.dark)");
  const auto forced_light = block_of(kStylesheet, "body.light");
  const auto forced_dark = block_of(kStylesheet, "body.dark");
  for (const auto& [property, dark, light] : kPalette) {
    SCOPED_TRACE(std::string(property));
    EXPECT_TRUE(declares(root, property, dark));
    EXPECT_TRUE(declares(os_light, property, light));
    EXPECT_TRUE(declares(forced_light, property, light));
    EXPECT_TRUE(declares(forced_dark, property, dark));
  }
}

TEST(Stylesheet, ThemeRulesComeInPrecedenceOrder) {
  const auto root = kStylesheet.find(":root {");
  const auto media = kStylesheet.find("@media (prefers-color-scheme: light)");
  const auto os_light = kStylesheet.find("body:not(.dark) {");
  const auto forced_light = kStylesheet.find("body.light {");
  const auto forced_dark = kStylesheet.find("body.dark {");
  ASSERT_NE(forced_dark, std::string_view::npos);
  EXPECT_LT(root, media);
  EXPECT_LT(media, os_light);
  EXPECT_LT(os_light, forced_light);
  EXPECT_LT(forced_light, forced_dark);
}

TEST(Stylesheet, RootHoldsFontAliasesAndBaseColours) {
  const auto root = block_of(kStylesheet, ":root");
  const std::array<std::pair<std::string_view, std::string_view>, 15> declarations{{
      {"--mono",
       "'SF Mono', 'Menlo', 'Monaco', 'Cascadia Code', 'Fira Code', 'Consolas', monospace"},
      {"--bg", "var(--bg0)"},
      {"--surface", "var(--bg1)"},
      {"--surface2", "var(--bg2)"},
      {"--text", "var(--text1)"},
      {"--text-muted", "var(--text2)"},
      {"--primary", "var(--blue-bg)"},
      {"--primary-hover", "var(--blue)"},
      {"--danger", "var(--red)"},
      {"--success", "var(--green)"},
      {"--draft", "var(--yellow)"},
      {"font-family", "var(--mono)"},
      {"font-size", "14px"},
      {"color", "var(--text)"},
      {"background", "var(--bg)"},
  }};
  for (const auto& [property, value] : declarations) {
    SCOPED_TRACE(std::string(property));
    EXPECT_TRUE(declares(root, property, value));
  }
}

// Every class a view puts on an element, shell and workspaces alike.
TEST(Stylesheet, StylesEveryClassTheViewsUse) {
  // clang-format off
  constexpr std::string_view kClasses[] = {
      // Shell
      "layout", "topbar", "topbar-title", "topbar-project-name", "mode-tabs", "tab", "active",
      "topbar-path", "provider-badge", "btn-small", "btn-danger", "btn-theme", "btn-icon",
      "panels", "panel", "panel-left", "panel-center", "panel-right",
      "setup-screen", "setup-card", "setup-subtitle", "setup-hint", "btn-primary",
      "modal-backdrop", "modal", "modal-header", "modal-body", "modal-footer", "settings-field",
      "provider-selector", "provider-btn", "provider-btn-name", "provider-btn-model",
      "key-input-row", "btn-toggle-key", "settings-hint", "settings-saved",
      // Lists
      "lang-tabs", "section-label", "section-label-published", "post-item", "selected",
      "post-item-title", "post-item-date", "post-item-actions", "btn-micro", "btn-publish",
      "btn-delete",
      // Forms and editor
      "form", "field", "field-row", "btn-generate", "status-msg", "editor-wrap", "md-editor",
      // Preview
      "preview-meta", "preview-lang-badge", "preview-date", "status-badge", "published", "draft",
      "preview-empty", "blog-content", "social-section", "social-heading", "social-card",
      "social-card-header", "social-icon", "social-icon-x", "social-card-body", "btn-copy",
      // Defined for completeness, used by no view
      "empty-hint", "setup-field",
  };
  // clang-format on
  const std::string css(kStylesheet);
  for (auto cls : kClasses) {
    SCOPED_TRACE(std::string(cls));
    const std::regex selector("\\." + std::string(cls) + "(?![a-zA-Z0-9_-])");
    EXPECT_TRUE(std::regex_search(css, selector));
  }
}

TEST(Stylesheet, ButtonsInheritThePageFont) {
  const auto at = kStylesheet.find(".btn-copy {\n  font-family: inherit;");
  ASSERT_NE(at, std::string_view::npos);
  const auto group =
      kStylesheet.substr(kStylesheet.rfind("\n\n", at), at - kStylesheet.rfind("\n\n", at));
  for (auto cls : {".tab,", ".btn-primary,", ".btn-small,", ".btn-micro,", ".btn-icon,",
                   ".btn-theme,", ".provider-btn,"})
    EXPECT_NE(group.find(cls), std::string_view::npos) << cls;
}

}  // namespace
}  // namespace quillmoor
