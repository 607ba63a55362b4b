// The post open in the editor stays bound to its file: another project closes it, every
// save of a draft checks that the file is still what the draft began from, a publish asks
// about unsaved edits and follows its file, and its notice says what changed, with an Undo
// that puts the file back as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "screens/drafts.h"
#include "state/disk/files.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr const char* kHello = "content/fr/queue/hello.md";
constexpr const char* kSecond = "content/fr/queue/second.md";
// The label of this button doubles as the draft signal: it ends in "●" while the open post has
// unsaved edits.
constexpr const char* kSave = ".editor-wrap .btn-primary";

const std::string kHelloText = post_text({.title = "Hello"});
const std::string kMine = post_text({.title = "Hello", .body = "Mine."});

// A project of two queued posts, "Hello" and "Second", with a project file of its own.
void lay_out(TestApp& app) {
  // Publishing writes the current day into the post, so the day is fixed to keep the expected
  // dates stable.
  app.clock.day = "2026-02-03";
  app.write_file("quillmoor.yaml", kUsableProjectFile);
  app.write_file(kHello, kHelloText);
  app.write_file(kSecond, post_text({.title = "Second"}));
}

// A missing file reads as "<gone>", so a comparison fails with a clear message instead of stopping
// on an empty value.
std::string file(const TestApp& app, std::string_view relative) {
  return read_file(app.path(relative)).value_or("<gone>");
}

// The constructor lays out the files but does not open the project, so a test can add or change
// files before they are first read.
class OpenPostTest : public testing::Test {
 protected:
  OpenPostTest() { lay_out(app); }

  // The qualified name is needed: inside the class, plain file would find this member and not the
  // free function.
  std::string file(std::string_view relative) const { return test::file(app, relative); }
  bool exists(std::string_view relative) const { return fs::exists(app.path(relative)); }
  // Needs an open project, and leaves the text as an unsaved draft.
  void edit_hello(const std::string& text) {
    app.click(".post-item-title", "Hello");
    app.input(".md-editor", text);
  }

  TestApp app;
  const std::string& hello = kHelloText;
  const std::string& mine = kMine;
};

// Both projects hold a post at the same relative path, content/fr/queue/hello.md. A draft
// remembered by that path alone would turn up in the wrong project, or be saved over the wrong
// file.
TEST_F(OpenPostTest, AnotherProjectClosesTheOpenPostAndItsDraftStaysWithItsOwn) {
  app.write_file("other/quillmoor.yaml", kUsableProjectFile);
  app.write_file("other/content/fr/queue/hello.md", post_text({.title = "Other hello"}));
  app.open_project();
  edit_hello(mine);

  app.click(".btn-small", "Change folder");
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.path("other"));
  EXPECT_FALSE(app.exists(".md-editor")) << "the center shows the form again";
  EXPECT_TRUE(app.exists(".preview-empty"));
  // With no post open, the shortcut must write nothing, so both files are checked afterwards.
  app.key("Ctrl+S");
  EXPECT_EQ(file(kHello), hello) << "nothing is saved into the project left";
  EXPECT_EQ(file("other/content/fr/queue/hello.md"), post_text({.title = "Other hello"}));
  app.click(".post-item-title", "Other hello");
  EXPECT_EQ(app.text(kSave), "Save changes") << "the draft is not another project's";

  // Back in the first project, the draft is there for its own post.
  app.click(".btn-small", "Change folder");
  app.click(".btn-primary", "Open Project Folder");
  app.answer_pick_folder(app.project());
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.value(".md-editor"), mine);
  app.key("Ctrl+S");
  EXPECT_EQ(file(kHello), mine);
}

// The rule must hold for every way of saving. The restart case also needs the draft to come back
// together with the knowledge of which file text it began from; without that, the conflict would
// go unnoticed.
TEST(OpenPostSave, ADraftIsSavedOnlyOverTheFileItBeganFrom) {
  struct Case {
    const char* name;
    std::function<void(TestApp&)> save;
  };
  const Case cases[] = {
      {"the editor's button", [](TestApp& a) { a.click(kSave); }},
      {"Ctrl+S", [](TestApp& a) { a.key("Ctrl+S"); }},
      {"after a restart",
       [](TestApp& a) {
         // Time runs for kDraftPause first, so that the draft has been kept by the time the app
         // restarts.
         a.advance(kDraftPause);
         a.restart();
         a.click(".post-item-title", "Hello");
         a.key("Ctrl+S");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp fresh;
    lay_out(fresh);
    fresh.open_project();
    fresh.click(".post-item-title", "Hello");
    fresh.input(".md-editor", kMine);
    // Moving to another post leaves the draft of Hello waiting in the background, out of the
    // editor, while its file changes.
    fresh.click(".post-item-title", "Second");
    // Changed twice from a terminal while the draft waited, then opened again.
    fresh.write_file(kHello, post_text({.title = "Hello", .body = "Theirs."}));
    const std::string theirs = post_text({.title = "Hello", .body = "Theirs, again."});
    fresh.write_file(kHello, theirs);
    // Opening the post again must bring back the draft without taking the new disk text as its
    // starting point. If it did, the save below would pass the check and wipe out "Theirs, again."
    fresh.click(".post-item-title", "Hello");
    EXPECT_EQ(fresh.value(".md-editor"), kMine);

    c.save(fresh);
    EXPECT_EQ(fresh.text(".status-msg"),
              "Save error: the file changed on disk since it was opened");
    EXPECT_EQ(file(fresh, kHello), theirs);
    EXPECT_EQ(fresh.texts(".conflict-actions .btn-small"),
              (Texts{"Reload from disk", "Overwrite"}));
    EXPECT_EQ(fresh.text(kSave), "Save changes ●") << "the draft stays";

    // This is the one path that skips the comparison with the disk, and it writes the draft as
    // typed.
    fresh.click(".conflict-actions .btn-small", "Overwrite");
    EXPECT_EQ(file(fresh, kHello), kMine) << "on the user's word";
  }
}

TEST_F(OpenPostTest, SaveAllWritesWhatItMayAndKeepsTheWindowForTheRest) {
  app.write_file("content/fr/queue/third.md", post_text({.title = "Third"}));
  app.open_project();
  edit_hello(mine);
  app.click(".post-item-title", "Second");
  app.input(".md-editor", post_text({.title = "Second", .body = "Mine too."}));
  app.click(".post-item-title", "Third");
  app.input(".md-editor", post_text({.title = "Third", .body = "And mine."}));
  // The conflict is in the second of three edited posts, so the test also shows that a refused
  // save does not stop the others from being written.
  const std::string theirs = post_text({.title = "Second", .body = "Theirs."});
  app.write_file(kSecond, theirs);

  app.request_close();
  app.answer_close(CloseChoice::SaveAll);
  EXPECT_FALSE(app.window_closed()) << "a conflict is left to settle";
  EXPECT_EQ(app.text(".notice-text"), "Not saved, changed on disk: second.md");
  EXPECT_EQ(file(kHello), mine);
  EXPECT_EQ(file("content/fr/queue/third.md"), post_text({.title = "Third", .body = "And mine."}));
  EXPECT_EQ(file(kSecond), theirs) << "not overwritten";

  // The one left is still a draft, and the next question counts only it.
  app.request_close();
  // Asserted, not just expected, because the next line reads the second entry and would run past
  // the end if there were only one question.
  ASSERT_EQ(app.close_questions().size(), 2u);
  EXPECT_EQ(app.close_questions()[1], Texts{"One post has unsaved changes."});
  app.answer_close(CloseChoice::Discard);
  EXPECT_TRUE(app.window_closed());
  EXPECT_EQ(file(kSecond), theirs);
}

// Cancel has to leave everything as it was: the file unchanged, still in the queue, and the draft
// still marked. Only then is the question asked a second time and answered the other way.
TEST_F(OpenPostTest, PublishWithUnsavedEditsAsksFirst) {
  app.open_project();
  edit_hello(mine);
  app.click(".btn-publish", 0);
  EXPECT_EQ(app.text(".notice-text"), "This post has unsaved changes.");
  EXPECT_EQ(app.texts(".notice-action"), (Texts{"Save and publish", "Cancel"}));
  // An ordinary notice goes after ten seconds; a full minute shows that this one is sticky.
  app.advance(60s);
  ASSERT_TRUE(app.exists(".notice")) << "it waits for an answer";
  app.click(".notice-action", "Cancel");
  EXPECT_EQ(file(kHello), hello);
  EXPECT_FALSE(exists("content/fr/blog/hello.md"));
  EXPECT_EQ(app.text(kSave), "Save changes ●");

  app.click(".btn-publish", 0);
  app.click(".notice-action", "Save and publish");
  // Publishing moves the post, so the queued file must be gone and the blog file must hold the
  // edits along with the new status.
  EXPECT_FALSE(exists(kHello));
  const std::string published = file("content/fr/blog/hello.md");
  EXPECT_NE(published.find("Mine."), std::string::npos) << "the edits are what is published";
  EXPECT_NE(published.find("status: \"published\""), std::string::npos);
  EXPECT_EQ(app.text(".notice-text"),
            "Published “Hello”: moved to content/fr/blog, date 2025-01-10 → 2026-02-03");
  // The editor follows the file, and a save writes to where it went.
  EXPECT_EQ(app.value(".md-editor"), published);
  // Publishing rewrote the front matter. The editor has taken over that text, so it counts as
  // saved and shows no "●". The save that follows proves it is bound to the new path, since an
  // editor still tied to the old one would create the queued file again.
  EXPECT_EQ(app.text(kSave), "Save changes");
  app.input(".md-editor", published + "\nLater.");
  app.key("Ctrl+S");
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(file("content/fr/blog/hello.md"), published + "\nLater.");
  EXPECT_FALSE(exists(kHello));
}

TEST_F(OpenPostTest, UndoPutsThePublishedPostBackAsItWas) {
  // The uneven spacing inside the JSON matters: parsing the sidecar and writing it out again would
  // lose it, so an undo has to restore the original bytes.
  const std::string sidecar = R"({"linkedin": "l",  "twitter": "t"})";
  app.write_file("content/fr/queue/hello.social.json", sidecar);
  // The extra line ending is there for the same reason. It also makes the file differ from what
  // the editor shows, which is why the editor is compared with as_typed below.
  app.write_file(kHello, hello + "\r\n");
  app.open_project();
  app.click(".post-item-title", "Hello");
  app.click(".btn-publish", 0);
  ASSERT_TRUE(exists("content/fr/blog/hello.md"));
  ASSERT_EQ(app.texts(".notice-action"), Texts{"Undo"});

  app.click(".notice-action", "Undo");
  EXPECT_EQ(app.text(".notice-text"), "“Hello” is back in the queue.");
  EXPECT_EQ(file(kHello), hello + "\r\n") << "byte for byte";
  EXPECT_EQ(file("content/fr/queue/hello.social.json"), sidecar);
  EXPECT_FALSE(exists("content/fr/blog/hello.md"));
  EXPECT_FALSE(exists("content/fr/blog/hello.social.json"));
  // Both Hello and Second are queued again, so the lists were read anew after the undo.
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (2)", "Published (0)"}));
  EXPECT_EQ(app.value(".md-editor"), as_typed(hello + "\r\n")) << "the editor follows it back";
  EXPECT_EQ(app.site_script.runs.size(), 0u) << "this project has no site command";
}

TEST(OpenPostUndo, IsRefusedWhenThePublishedPostChangedSince) {
  struct Case {
    const char* name;
    const char* file;
    const char* says;
  };
  // The layout has no sidecar, so in the second case teasers that merely appear after publishing
  // count as a change. In the third, publishing has freed the name hello.md in the queue and a new
  // file takes it; an undo that went ahead would overwrite that file.
  const Case cases[] = {
      {"the post edited", "content/fr/blog/hello.md",
       "Could not undo the publish of “Hello”: the post changed since it was published"},
      {"its teasers written", "content/fr/blog/hello.social.json",
       "Could not undo the publish of “Hello”: its teasers changed since it was published"},
      {"the queued name taken", kHello,
       "Could not undo the publish of “Hello”: another file is named hello.md in the queue now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp other;
    lay_out(other);
    other.open_project();
    // The post is published from the list without being opened, so no draft or editor plays a part
    // in the refusal.
    other.click(".btn-publish", 0);
    other.write_file(c.file, "written meanwhile");
    other.click(".notice-action", "Undo");
    EXPECT_EQ(other.text(".notice-text"), c.says);
    EXPECT_TRUE(fs::exists(other.path("content/fr/blog/hello.md"))) << "nothing moved";
    // The text written in between must survive in all three cases, whether it sits in the blog
    // folder or in the queue.
    EXPECT_EQ(file(other, c.file), "written meanwhile");
  }
}

}  // namespace
}  // namespace quillmoor::test
