// Language pairs in the blog workspace: the rows' markers and the preview's link.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;

std::string keyed(std::string_view title, std::string_view lang, std::string_view key) {
  return "---\ntitle: \"" + std::string(title) + "\"\nlang: \"" + std::string(lang) +
         "\"\ntranslationKey: \"" + std::string(key) + "\"\n---\nBody.";
}

class PairsTest : public testing::Test {
 protected:
  void SetUp() override {
    app.write_file("content/fr/queue/bonjour.md", post_text({.title = "Bonjour"}));
    app.write_file("content/fr/queue/seul.md", post_text({.title = "Seul"}));
    app.write_file("content/fr/queue/cle.md", keyed("Clé", "fr", "k1"));
    app.write_file("content/fr/blog/publie.md", post_text({.title = "Publié"}));
    app.write_file("content/en/queue/bonjour.md", post_text({.title = "Hello", .lang = "en"}));
    app.write_file("content/en/queue/key.md", keyed("Key", "en", "k1"));
    app.write_file("content/en/blog/publie.md", post_text({.title = "Published", .lang = "en"}));
    app.open_project();
  }
  TestApp app;
};

TEST_F(PairsTest, EachRowNamesItsTranslationOrItsLack) {
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"Bonjour", "Clé", "Seul", "Publié"}));
  EXPECT_EQ(app.texts(".pair-marker"), (Texts{"EN", "EN", "EN –", "EN"}));
  EXPECT_EQ(app.classes(".pair-marker", 0), "pair-marker");
  EXPECT_EQ(app.classes(".pair-marker", 2), "pair-marker missing");
  EXPECT_EQ(app.classes(".pair-marker", 3), "pair-marker published");

  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"Hello", "Key", "Published"}));
  EXPECT_EQ(app.texts(".pair-marker"), (Texts{"FR", "FR", "FR"}));
}

TEST_F(PairsTest, ThePreviewLinksToTheTranslationInItsLanguage) {
  app.click(".post-item-title", "Clé");
  EXPECT_EQ(app.text(".pair-link"), "Other language: Key");
  app.click(".pair-link");
  EXPECT_EQ(app.text(".panel-left .tab.active"), "EN");
  EXPECT_EQ(app.text(".post-item.selected .post-item-title"), "Key");
  EXPECT_EQ(app.text(".preview-lang-badge"), "EN");

  app.click(".pair-link");
  EXPECT_EQ(app.text(".panel-left .tab.active"), "FR");
  EXPECT_EQ(app.text(".post-item.selected .post-item-title"), "Clé");

  app.click(".post-item-title", "Seul");
  EXPECT_FALSE(app.exists(".pair-link"));
}

}  // namespace
}  // namespace quillmoor::test
