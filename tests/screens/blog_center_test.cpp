/*
 * Drives the centre panel of blog mode through a whole test app, with clicks and typing on one
 * side and the page and the files on disk on the other. The first tests cover the empty generate
 * form and when its button is enabled. The rest start from two posts on disk and follow one
 * through selection, typing, preview and saving. Typing changes only what is shown; a save writes
 * to the file the post was read from, and first compares it with what was opened, so conflicts and
 * deleted files have to be told apart. Posts must be written before the project opens, as the
 * lists are loaded then.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Index 0 is the new post form and index 1 the editor. The panel prefix keeps the language tabs
// and the mode tabs of the top bar out of the match.
constexpr const char* kFaceTabs = ".panel-center .mode-tabs .tab";
constexpr const char* kGenerate = ".btn-generate";

// A missing file gives a marker text instead of an empty string, so it cannot pass for an empty
// file in a comparison.
std::string file(const TestApp& app, std::string_view relative) {
  return read_text_file(app.path(relative)).value_or("<unreadable>");
}

// With no selection the editor tab is disabled and neither editor nor status line exists. The
// form's language is its own: choosing EN there leaves the list on FR.
TEST(CenterPanel, StartsWithAnEmptyGenerateForm) {
  TestApp app;
  app.open_project();
  EXPECT_EQ(app.texts(kFaceTabs), (Texts{"+ New post", "Edit selected"}));
  EXPECT_EQ(app.classes(kFaceTabs, 0), "tab active");
  EXPECT_EQ(app.classes(kFaceTabs, 1), "tab");
  EXPECT_TRUE(app.disabled(kFaceTabs, 1)) << "nothing is selected";

  EXPECT_EQ(app.texts(".form label"), (Texts{"Title", "Summary / angle", "Language"}));
  EXPECT_EQ(app.attr(".form input", "placeholder"),
            "Votre carrière est-elle un carré dans un rond ?");
  EXPECT_EQ(app.attr(".form textarea", "placeholder"), "Explorer le concept du P-E Fit...");
  EXPECT_EQ(app.attr(".form textarea", "rows"), "4");
  EXPECT_EQ(app.classes(".form .field", 2), "field field-row");
  EXPECT_EQ(app.texts(".form .lang-tabs .tab"), (Texts{"FR", "EN"}));
  EXPECT_EQ(app.classes(".form .lang-tabs .tab", 0), "tab active");
  EXPECT_EQ(app.text(kGenerate), "Generate & queue");
  EXPECT_EQ(app.classes(kGenerate), "btn-primary btn-generate");
  EXPECT_TRUE(app.disabled(kGenerate));
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_FALSE(app.exists(".editor-wrap"));

  app.click(".form .lang-tabs .tab", "EN");
  EXPECT_EQ(app.classes(".form .lang-tabs .tab", 1), "tab active");
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active") << "the list keeps its own language";
}

// The fields are not trimmed: three spaces as a title with the summary S enable the button, and
// only a truly empty field disables it. All rows run on one panel, so the last row of the first
// line also shows that the button is disabled again when the title is emptied.
TEST(CenterPanel, GenerateNeedsATitleAndASummaryAsTyped) {
  struct Case {
    const char* title;
    const char* summary;
    bool enabled;
  };
  const Case cases[] = {
      {"", "", false},  {"T", "", false},   {"", "S", false},
      {"T", "S", true}, {"   ", "S", true}, {"T", " ", true},
  };
  TestApp app;
  app.open_project();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("title '") + c.title + "', summary '" + c.summary + "'");
    app.input(".form input", c.title);
    app.input(".form textarea", c.summary);
    EXPECT_EQ(app.disabled(kGenerate), !c.enabled);
  }
}

// Two posts that tell location from content: Hello says en but lies in the French queue, and Old
// is a published post in the blog folder.
class EditorTest : public testing::Test {
 protected:
  EditorTest() {
    app.write_file("content/fr/queue/hello.md",
                   post_text({.title = "Hello", .description = "Greeting", .lang = "en"}));
    app.write_file("content/fr/blog/old.md", post_text({.title = "Old", .status = "published"}));
    app.open_project();
  }
  TestApp app;
};

TEST_F(EditorTest, SelectingAPostOpensTheWholeFileInTheEditor) {
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.classes(kFaceTabs, 0), "tab");
  EXPECT_EQ(app.classes(kFaceTabs, 1), "tab active");
  EXPECT_FALSE(app.disabled(kFaceTabs, 1));
  // The editor holds the raw file, front matter included, not just the body.
  EXPECT_EQ(app.value(".md-editor"), file(app, "content/fr/queue/hello.md"));
  EXPECT_EQ(app.attr(".md-editor", "spellcheck"), "false");
  EXPECT_EQ(app.texts(".editor-wrap button"), (Texts{"Save changes"}));
  EXPECT_EQ(app.classes(".editor-wrap button"), "btn-primary");

  // The form behind it holds the post's title, description and language as read.
  app.click(kFaceTabs, "+ New post");
  EXPECT_FALSE(app.exists(".editor-wrap"));
  EXPECT_EQ(app.value(".form input"), "Hello");
  EXPECT_EQ(app.value(".form textarea"), "Greeting");
  EXPECT_EQ(app.classes(".form .lang-tabs .tab", 1), "tab active");
  EXPECT_TRUE(app.exists(".preview-empty")) << "no post is selected any more";
  EXPECT_EQ(app.classes(".post-item", 0), "post-item");
  EXPECT_TRUE(app.disabled(kFaceTabs, 1));
}

TEST_F(EditorTest, TypingUpdatesThePreviewAndWritesNothing) {
  const std::string before = file(app, "content/fr/queue/hello.md");
  app.click(".post-item-title", "Hello");
  app.input(".md-editor", "---\ntitle: \"Hello\"\n---\n\n# Changed");
  // The front matter typed above is left out of the preview.
  EXPECT_EQ(app.html(".preview-content"), "<h1>Changed</h1>\n");
  EXPECT_EQ(app.value(".md-editor"), "---\ntitle: \"Hello\"\n---\n\n# Changed");
  EXPECT_EQ(file(app, "content/fr/queue/hello.md"), before);
  EXPECT_FALSE(app.exists(".status-msg"));
}

// Guards the cost of typing: once the row is marked as unsaved, a keystroke must render two
// components and no more.
TEST_F(EditorTest, AKeystrokeRendersTheEditorAndThePreviewOnly) {
  app.click(".post-item-title", "Hello");
  app.input(".md-editor", "#");  // the first keystroke also marks the row as unsaved
  // Taken after the first keystroke, so that the extra render for the unsaved mark is not counted.
  const std::uint64_t before = app.stats().renders;
  app.input(".md-editor", "# Typed");
  EXPECT_EQ(app.stats().renders - before, 2u) << "neither the list nor its rows";
  EXPECT_EQ(app.html(".preview-content"), "<h1>Typed</h1>\n");
}

// Selecting the row that is already open is not ignored: it discards the typed text and reads the
// file again, for the editor and the preview alike.
TEST_F(EditorTest, ClickingTheOpenPostAgainStartsOverFromItsFile) {
  app.click(".post-item-title", "Hello");
  const std::string rendered = app.html(".preview-content");
  app.input(".md-editor", "typed");
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.value(".md-editor"), file(app, "content/fr/queue/hello.md"));
  EXPECT_EQ(app.html(".preview-content"), rendered);
}

// The target is the path the post came from, never one rebuilt from its front matter. For Hello a
// rebuilt path would lie under content/en, which must not appear.
TEST_F(EditorTest, SaveWritesBackToTheFileThePostWasReadFrom) {
  // Hello says "en" in its front matter but lies in the French queue; Old is published.
  struct Case {
    const char* title;
    const char* file;
  };
  for (const Case c :
       {Case{"Hello", "content/fr/queue/hello.md"}, Case{"Old", "content/fr/blog/old.md"}}) {
    SCOPED_TRACE(c.file);
    app.click(".post-item-title", c.title);
    // The new title differs from the old one, so finding the row Renamed afterwards proves that
    // the lists were read again.
    const std::string edited = post_text({.title = "Renamed", .body = "New body."});
    app.input(".md-editor", edited);
    // The dot on the label marks unsaved text and shows only after an edit.
    app.click(".btn-primary", "Save changes ●");
    EXPECT_EQ(app.text(".status-msg"), "Saved.");
    EXPECT_EQ(file(app, c.file), edited);
    EXPECT_FALSE(fs::exists(app.path("content/en"))) << "nothing goes where the lang field points";
    EXPECT_TRUE(app.exists(".post-item-title")) << app.dump();
    app.click(".post-item-title", "Renamed");  // the lists were reloaded
  }
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"Renamed", "Renamed"}));
}

// Saving replaces a file that exists and never creates one, so neither a removed folder nor a
// removed post comes back. The typed text stays in the editor, and the lists keep their old rows
// since no reload follows a failure.
TEST_F(EditorTest, AFailedSaveKeepsTheEditorTextAndCreatesNothing) {
  app.click(".post-item-title", "Hello");
  fs::remove_all(app.path("content/fr/queue"));
  app.input(".md-editor", "edited");
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(app.text(".status-msg"), "Save error: No such file or directory");
  EXPECT_EQ(app.value(".md-editor"), "edited");
  EXPECT_FALSE(fs::exists(app.path("content/fr/queue")));
  EXPECT_EQ(app.texts(".post-item-title"), (Texts{"Hello", "Old"})) << "not reloaded";

  // A post deleted after it was selected is not brought back either.
  app.click(".post-item-title", "Old");
  fs::remove(app.path("content/fr/blog/old.md"));
  // Nothing was typed, so the label has no dot, yet the button still attempts the save and reports
  // the error.
  app.click(".btn-primary", "Save changes");
  EXPECT_EQ(app.text(".status-msg"), "Save error: No such file or directory");
  EXPECT_FALSE(fs::exists(app.path("content/fr/blog/old.md")));

  // The status line stays when the face changes.
  app.click(kFaceTabs, "+ New post");
  EXPECT_EQ(app.text(".status-msg"), "Save error: No such file or directory");
}

// Unsaved text has to live outside the panel, because the trip to LinkedIn mode discards the panel
// itself.
TEST_F(EditorTest, AFreshPanelReopensTheEditedSelection) {
  app.click(".post-item-title", "Hello");
  app.input(".md-editor", "typed");
  // Blog mode shown again: a fresh panel reloads the (edited) selection into the editor.
  app.click(".topbar .tab", "LinkedIn");
  app.click(".topbar .tab", "Blog");
  EXPECT_EQ(app.value(".md-editor"), "typed");
  EXPECT_EQ(app.classes(kFaceTabs, 1), "tab active");
}

// Walks through both ways out of a conflict. A refused save leaves the file and the typed text
// alone and offers two more buttons; overwriting or reloading removes them again and makes the
// file's new content the basis for the next check.
TEST_F(EditorTest, ASaveAfterAnotherProgramChangedTheFileAsksFirst) {
  constexpr const char* kFile = "content/fr/queue/hello.md";
  const std::string theirs = post_text({.title = "Hello", .body = "Their edit."});
  app.click(".post-item-title", "Hello");
  app.input(".md-editor", "mine");
  // Written after the post was opened, which is what makes the save below a conflict.
  app.write_file(kFile, theirs);
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(app.text(".status-msg"), "Save error: the file changed on disk since it was opened");
  EXPECT_EQ(app.texts(".editor-wrap button"),
            (Texts{"Reload from disk", "Overwrite", "Save changes ●"}));
  EXPECT_EQ(file(app, kFile), theirs);
  EXPECT_EQ(app.value(".md-editor"), "mine");

  app.click(".editor-wrap button", "Overwrite");
  EXPECT_EQ(file(app, kFile), "mine");
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(app.texts(".editor-wrap button"), (Texts{"Save changes"}));
  // What was just written is what the editor now stands on.
  app.input(".md-editor", "mine again");
  // Goes through without a question. If the basis were still the text first opened, the program's
  // own last write would look like a foreign change.
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(file(app, kFile), "mine again");

  app.write_file(kFile, theirs);
  app.input(".md-editor", "lost on reload");
  app.click(".btn-primary", "Save changes ●");
  app.click(".editor-wrap button", "Reload from disk");
  EXPECT_EQ(app.value(".md-editor"), theirs);
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_EQ(app.texts(".editor-wrap button"), (Texts{"Save changes"}));
  // An edit on top of the reloaded text has to save without a conflict, which shows that the basis
  // moved with the reload.
  app.input(".md-editor", theirs + " More.");
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(file(app, kFile), theirs + " More.");
}

TEST_F(EditorTest, SavingKeepsThePermissionBitsOfTheFile) {
  const std::string path = app.path("content/fr/queue/hello.md");
  // Differs from the 0644 a new file gets under the common umask of 022, so a save that replaced
  // the file without copying its mode would be noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  app.click(".post-item-title", "Hello");
  app.input(".md-editor", "edited");
  app.click(".btn-primary", "Save changes ●");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace quillmoor::test
