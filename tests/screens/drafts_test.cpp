// Drafts: the editor's unsaved text per post, kept across the shell's switches, mirrored
// to the state folder a pause after typing, offered back after a restart, and asked about
// when the window closes.

#include "screens/drafts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "state/user/drafts.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Both posts lie in the French queue, so a test can move from one row to the other without
// changing the list language.
constexpr const char* kHello = "content/fr/queue/hello.md";
constexpr const char* kSecond = "content/fr/queue/second.md";
// Scoped to the editor because "Open Project Folder" is a .btn-primary too. The button's label
// ends in a dot while the open post has unsaved text.
constexpr const char* kSave = ".editor-wrap .btn-primary";
// Keeps the title Hello, so the row can still be found by that title once this text is saved to
// the post.
constexpr const char* kTyped = "---\ntitle: \"Hello\"\n---\n\nTyped, not saved.";

// The three posts are on disk before the project opens, so the lists already hold them when a test
// begins. Drafts are looked at from two sides: what the screen shows, and what lies in the state
// folder.
class DraftsTest : public testing::Test {
 protected:
  DraftsTest() {
    app.write_file(kHello, post_text({.title = "Hello"}));
    app.write_file(kSecond, post_text({.title = "Second"}));
    app.write_file("content/en/queue/english.md", post_text({.title = "English", .lang = "en"}));
    app.open_project();
  }

  // A file that can't be read gives "<gone>", so a comparison fails with a readable value instead
  // of touching an empty optional.
  std::string file(const char* relative) const {
    return read_text_file(app.path(relative)).value_or("<gone>");
  }
  // Loads the drafts from the state folder itself, so it shows what has been written so far, not
  // what the editor holds in memory.
  std::vector<StoredDraft> stored() const {
    return load_stored_drafts(drafts_folder(user_folders(app.environment)));
  }
  // The titles of the rows that show the draft dot.
  Texts dotted_rows() const {
    // Row i and title i are taken to belong together, which holds as long as a row has exactly one
    // title element.
    Texts titles;
    for (std::size_t i = 0; i < app.count(".post-item"); ++i)
      if (app.text(".post-item", i).starts_with("●"))
        titles.push_back(app.text(".post-item-title", i));
    return titles;
  }
  // Call it once while Hello is open: a second click on the open row drops the draft. The text
  // reaches the state folder after kDraftPause on the test clock, so a test that needs the stored
  // copy has to advance the clock itself.
  void type_into_hello(std::string_view text = kTyped) {
    app.click(".post-item-title", "Hello");
    app.input(".md-editor", text);
  }

  TestApp app;
};

TEST_F(DraftsTest, TheDraftStaysAcrossEverySwitchAndBack) {
  // away_and_back must end with Hello open, since the same checks run after it whatever the switch
  // was.
  struct Case {
    const char* name;
    std::function<void(TestApp&)> away_and_back;
  };
  // The first two cases open another post, so they click Hello to return. The mode and folder
  // cases don't: the post is expected to be open again by itself, and a click on its row would
  // then drop the draft.
  const Case cases[] = {
      {"another row",
       [](TestApp& a) {
         a.click(".post-item-title", "Second");
         EXPECT_EQ(a.text(kSave), "Save changes") << "the other post has no draft";
         a.click(".post-item-title", "Hello");
       }},
      {"the list language",
       [](TestApp& a) {
         a.click(".panel-left .lang-tabs .tab", "EN");
         a.click(".post-item-title", "English");
         a.click(".panel-left .lang-tabs .tab", "FR");
         a.click(".post-item-title", "Hello");
       }},
      {"the mode",
       [](TestApp& a) {
         a.click(".topbar .tab", "LinkedIn");
         a.click(".topbar .tab", "Blog");
       }},
      {"the folder",
       [](TestApp& a) {
         a.click(".btn-small", "Change folder");
         a.click(".btn-primary", "Open Project Folder");
         a.answer_pick_folder(a.project());
       }},
  };
  // Typed once for all cases, so each later case also depends on the draft having survived the
  // earlier ones.
  type_into_hello();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.away_and_back(app);
    EXPECT_EQ(app.value(".md-editor"), kTyped);
    EXPECT_EQ(app.text(kSave), "Save changes ●");
    EXPECT_EQ(dotted_rows(), Texts{"Hello"});
    EXPECT_NE(app.html(".preview-content").find("Typed, not saved."), std::string::npos);
  }
  EXPECT_EQ(file(kHello), post_text({.title = "Hello"})) << "nothing was written to the post";
}

TEST_F(DraftsTest, TheDotAndTheSaveLabelFollowUnsavedText) {
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.text(kSave), "Save changes");
  EXPECT_TRUE(dotted_rows().empty());

  // The marks compare the editor with the file, so they appear with the first difference and don't
  // wait for the draft to be stored.
  app.input(".md-editor", kTyped);
  EXPECT_EQ(app.text(kSave), "Save changes ●");
  EXPECT_EQ(dotted_rows(), Texts{"Hello"});
  EXPECT_EQ(app.text(".post-item.selected .draft-dot"), "●");

  // Typing the file's text back leaves nothing unsaved.
  app.input(".md-editor", file(kHello));
  EXPECT_EQ(app.text(kSave), "Save changes");
  EXPECT_TRUE(dotted_rows().empty());
}

TEST_F(DraftsTest, ClickingTheOpenPostAgainDropsItsDraft) {
  type_into_hello();
  // Lets the draft reach the state folder first. Without this the last check would pass simply
  // because nothing had been written yet.
  app.advance(kDraftPause);
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.value(".md-editor"), file(kHello));
  EXPECT_TRUE(dotted_rows().empty());
  EXPECT_TRUE(stored().empty());
}

TEST_F(DraftsTest, CtrlSSavesThePostInTheEditorAndClearsItsMarks) {
  type_into_hello();
  app.advance(kDraftPause);
  // Proves there is a stored draft to remove, which gives the empty list after the save its
  // meaning.
  ASSERT_EQ(stored().size(), 1u);

  app.key("Ctrl+S");
  EXPECT_EQ(file(kHello), kTyped);
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(app.text(kSave), "Save changes");
  EXPECT_TRUE(dotted_rows().empty());
  EXPECT_TRUE(stored().empty()) << "saving removes the draft's file";
  EXPECT_EQ(app.value(".md-editor"), kTyped) << "the saved text stays in the editor";

  // Away from the editor the shortcut saves nothing.
  app.input(".md-editor", "more");
  // Leaves unsaved text behind and puts the editor away, so a shortcut that ignored the visible
  // tab would write "more" into the post.
  app.click(".panel-center .mode-tabs .tab", "+ New post");
  app.key("Ctrl+S");
  EXPECT_EQ(file(kHello), kTyped);
}

// With a pause of P, "first" is typed at 0 and kTyped at P - 1 ms. At 2P - 2 ms nothing may be
// stored, and at 2P - 1 ms the second text is due.
TEST_F(DraftsTest, TheDraftFileIsWrittenASecondAfterTypingStops) {
  type_into_hello("first");
  app.advance(kDraftPause - 1ms);
  app.input(".md-editor", kTyped);  // typing again starts the pause over
  // A pause still counted from the first input would end 1 ms into this step and leave a file
  // behind.
  app.advance(kDraftPause - 1ms);
  EXPECT_TRUE(stored().empty());
  app.advance(1ms);

  const std::vector<StoredDraft> drafts = stored();
  ASSERT_EQ(drafts.size(), 1u);
  // A draft is tied to its post by place and file name, not by title, so editing the title doesn't
  // cut the link.
  EXPECT_EQ(drafts[0].key, (DraftKey{.project = app.project(),
                                     .workspace = AppMode::Blog,
                                     .lang = "fr",
                                     .section = "queue",
                                     .file_name = "hello.md"}));
  EXPECT_EQ(drafts[0].text, kTyped);
  EXPECT_EQ(drafts[0].folder, app.path("content/fr/queue"));

  app.click(kSave);
  EXPECT_EQ(file(kHello), kTyped);
  EXPECT_TRUE(stored().empty());
}

TEST_F(DraftsTest, ARestartOffersTheDraftBack) {
  type_into_hello();
  // The draft has to be on disk by now, because the next run finds it in the state folder.
  app.advance(kDraftPause);
  app.restart();

  EXPECT_EQ(dotted_rows(), Texts{"Hello"});
  EXPECT_FALSE(app.exists(".notice")) << "the post is still there: nothing to ask";
  // No post is open after the restart, so this click opens Hello with its draft rather than
  // dropping it.
  app.click(".post-item-title", "Hello");
  EXPECT_EQ(app.value(".md-editor"), kTyped);
  EXPECT_EQ(app.text(kSave), "Save changes ●");
}

TEST_F(DraftsTest, ADraftWhosePostIsGoneIsOfferedInAStickyNotice) {
  type_into_hello("hello draft");
  app.click(".post-item-title", "Second");
  // The two drafts differ in text, so the copied text and the file left over show which one an
  // action touched.
  app.input(".md-editor", "second draft");
  // One pause is enough for both drafts, as no time has passed between the two inputs.
  app.advance(kDraftPause);
  fs::remove(app.path(kHello));
  fs::remove(app.path(kSecond));
  app.restart();

  EXPECT_EQ(app.text(".notice-text"), "Recovered draft: hello.md");
  EXPECT_EQ(app.texts(".notice-action"), (Texts{"Copy text", "Discard"}));
  app.advance(60s);
  ASSERT_TRUE(app.exists(".notice")) << "it waits for an answer";

  app.click(".notice-action", "Copy text");
  EXPECT_EQ(app.copies(), Texts{"hello draft"});
  EXPECT_EQ(app.text(".notice-text"), "Recovered draft: second.md") << "then the next one";
  app.click(".notice-action", "Discard");
  EXPECT_FALSE(app.exists(".notice"));

  // The copied draft is kept for the next start; the discarded one is gone.
  const std::vector<StoredDraft> left = stored();
  // Stops the test here if the count is wrong, before left[0] is read.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "hello draft");
  app.restart();
  EXPECT_EQ(app.text(".notice-text"), "Recovered draft: hello.md");
}

TEST_F(DraftsTest, NothingUnsavedClosesTheWindowWithoutAQuestion) {
  app.click(".post-item-title", "Hello");
  app.request_close();
  EXPECT_TRUE(app.window_closed());
  EXPECT_TRUE(app.close_questions().empty());
}

// Each choice runs in an app of its own, because three of the four answers close the window.
TEST(DraftsClose, TheQuestionSavesDiscardsOrKeepsTheWindowOpen) {
  struct Case {
    CloseChoice choice;
    bool post_saved;
    bool draft_kept;
    bool closed;
    // Written before the window goes, without waiting for the pause: a program told to
    // quit has no pause left.
    bool stored_at_once = false;
  };
  // SaveAll writes the post and needs no draft afterwards, Discard drops the text, Cancel goes on
  // as if nothing was asked, and Keep closes but leaves the draft for the next start.
  const Case cases[] = {
      {CloseChoice::SaveAll, true, false, true},
      {CloseChoice::Discard, false, false, true},
      {CloseChoice::Cancel, false, true, false},
      {CloseChoice::Keep, false, true, true, true},
  };
  for (const Case& c : cases) {
    // The enum is traced as its number, which is the position of the choice in CloseChoice.
    SCOPED_TRACE(static_cast<int>(c.choice));
    TestApp app;
    const std::string original = post_text({.title = "Hello"});
    app.write_file(kHello, original);
    app.open_project();
    app.click(".post-item-title", "Hello");
    app.input(".md-editor", kTyped);  // not yet on disk: the pause has not passed

    app.request_close();
    // Asking to close isn't closing: with unsaved text the window waits for the answer.
    EXPECT_FALSE(app.window_closed());
    ASSERT_EQ(app.close_questions().size(), 1u);
    EXPECT_EQ(app.close_questions()[0], Texts{"One post has unsaved changes."});

    app.answer_close(c.choice);
    const auto folder = drafts_folder(user_folders(app.environment));
    // Checked before the clock moves, so the file can't come from the ordinary pause.
    if (c.stored_at_once) {
      ASSERT_EQ(load_stored_drafts(folder).size(), 1u);
      EXPECT_EQ(load_stored_drafts(folder)[0].text, kTyped);
    }
    EXPECT_EQ(app.window_closed(), c.closed);
    EXPECT_EQ(read_text_file(app.path(kHello)).value_or(""), c.post_saved ? kTyped : original);
    // After Discard the editor is back to the file's text; with the other answers it still holds
    // what was typed.
    EXPECT_EQ(app.value(".md-editor"), c.draft_kept || c.post_saved ? kTyped : original);
    // Lets a pause that was running when the question came up end. A write still pending after
    // SaveAll or Discard would bring the draft back and show here, while after Cancel this is when
    // the draft gets stored.
    app.advance(kDraftPause);
    EXPECT_EQ(load_stored_drafts(folder).size(), c.draft_kept ? 1u : 0u);
  }
}

}  // namespace
}  // namespace quillmoor::test
