/*
 * Runs the LinkedIn workspace through the whole app: the list on the left, the form and editor in
 * the middle and the preview card on the right. Tests write post files into a project, open it,
 * switch to LinkedIn mode, then click or type and compare the screen with the files on disk. Rows
 * are addressed by one index that runs through the queue and on into the posted section, so
 * marking or deleting a post shifts the indices used afterwards. The mode switch builds the panels
 * anew, while the selected post outlives it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/disk/files.h"
#include "state/local_date.h"
#include "support/post_files.h"
#include "support/test_app.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Compared with all the paragraphs of the right panel, so a match also means that no post is shown
// there.
constexpr const char* kEmptyPreview = "Select a post or generate a new one to preview it here.";

// Hides quillmoor::read_file inside this namespace, which is why calls to that one are written
// with the namespace in front. This one returns a plain string: the bytes unchanged, or an empty
// string when the file can't be opened.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A project with two queued and one posted French post, and one queued English post
// whose file name is also used in the French queue. The app is in LinkedIn mode.
class LinkedInWorkspace : public ::testing::Test {
 protected:
  // The two queued French posts are named against their dates: older.md comes first by name,
  // shared.md by date. That makes the sort order visible. The files must exist before the project
  // opens, and the app starts in Blog mode, hence the click at the end.
  void SetUp() override {
    app.write_file("content/fr/linkedin/queue/older.md",
                   linkedin_file("Older topic", "2025-03-01", "Older body"));
    app.write_file("content/fr/linkedin/queue/shared.md",
                   linkedin_file("Newer topic", "2025-03-10", "Newer body"));
    app.write_file("content/fr/linkedin/published/posted.md",
                   linkedin_file("Posted topic", "2025-02-01", "Posted body", "published"));
    app.write_file("content/en/linkedin/queue/shared.md",
                   linkedin_file("English topic", "2025-04-01", "English body", "draft", "en"));
    app.open_project();
    app.click(".tab", "LinkedIn");
  }

  Texts row_titles() const { return app.texts(".panel-left .post-item-title"); }
  // Gives the class text of the rows in order, so one comparison shows both which row is selected
  // and that no other is.
  Texts row_classes() const {
    Texts out;
    for (std::size_t i = 0; i < app.count(".panel-left .post-item"); ++i)
      out.push_back(app.classes(".panel-left .post-item", i));
    return out;
  }
  // Limited to the left panel because the form in the middle has FR and EN tabs of the same class.
  void click_list_tab(const char* label) { app.click(".panel-left .tab", label); }

  TestApp app;
};

TEST_F(LinkedInWorkspace, ListsTheFrenchQueueNewestFirstThenThePostedPosts) {
  EXPECT_EQ(app.texts(".panel-left .tab"), (Texts{"FR", "EN"}));
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active");
  EXPECT_EQ(app.classes(".panel-left .tab", 1), "tab");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (2)", "Posted (1)"}));
  EXPECT_EQ(app.classes(".panel-left .section-label", 1), "section-label section-label-published");
  // The counts tell where the sections meet in the row list: rows 0 and 1 are queued, row 2 is
  // posted.
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  EXPECT_EQ(app.texts(".panel-left .post-item-date"),
            (Texts{"2025-03-10", "2025-03-01", "2025-02-01"}));
  EXPECT_EQ(row_classes(), (Texts{"post-item", "post-item", "post-item"}));

  // Only queued rows carry the actions.
  EXPECT_EQ(app.count(".post-item-actions"), 2u);
  // Over all action buttons the two kinds alternate. Over .btn-publish or .btn-delete alone, index
  // n is the nth queued row, which is how the later tests pick a post.
  EXPECT_EQ(app.texts(".post-item-actions button"),
            (Texts{"Mark posted", "✕", "Mark posted", "✕"}));
  EXPECT_EQ(app.classes(".post-item-actions button", 0), "btn-micro btn-publish");
  EXPECT_EQ(app.classes(".post-item-actions button", 1), "btn-micro btn-delete");
  EXPECT_EQ(app.attr(".btn-publish", "title"),
            "Mark as posted (after you've published it on LinkedIn)");
  // attr gives an empty optional when the attribute is missing, so this says the delete button has
  // no tooltip.
  EXPECT_FALSE(app.attr(".btn-delete", "title"));
}

TEST_F(LinkedInWorkspace, EnglishTabShowsTheEnglishListsAndEmptySectionsShowZero) {
  click_list_tab("EN");
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab");
  EXPECT_EQ(app.classes(".panel-left .tab", 1), "tab active");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Posted (0)"}));
  EXPECT_EQ(row_titles(), (Texts{"English topic"}));

  // Removed without a word to the app, so the row goes when the refresh button reads the folders
  // again.
  fs::remove(app.path("content/en/linkedin/queue/shared.md"));
  app.click(".btn-small", "↻");
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (0)", "Posted (0)"}));
  EXPECT_EQ(app.count(".panel-left .post-item"), 0u);
}

TEST_F(LinkedInWorkspace, ClickingARowSelectsItForThePreview) {
  // Nothing is selected after opening, not even the first row.
  EXPECT_EQ(app.texts(".panel-right p"), (Texts{kEmptyPreview}));
  EXPECT_FALSE(app.exists(".social-card"));

  // Row 1 is "Older topic", the second by date.
  app.click(".panel-left .post-item", 1);
  EXPECT_EQ(row_classes(), (Texts{"post-item", "post-item selected", "post-item"}));
  EXPECT_FALSE(app.exists(".preview-empty"));
  EXPECT_EQ(app.text(".preview-lang-badge"), "FR");
  EXPECT_EQ(app.text(".preview-date"), "2025-03-01");
  EXPECT_EQ(app.text(".status-badge"), "draft");
  EXPECT_EQ(app.texts(".social-card-header span"), (Texts{"in", "LinkedIn"}));
  EXPECT_EQ(app.text(".social-card-body"), "Older body");

  // Clicking the title or the date selects as well.
  app.click(".panel-left .post-item-date", 2);
  EXPECT_EQ(row_classes(), (Texts{"post-item", "post-item", "post-item selected"}));
  // The posted row works the same way: selecting it fills the card although it has no action
  // buttons.
  EXPECT_EQ(app.text(".social-card-body"), "Posted body");
  EXPECT_EQ(app.classes(".status-badge"), "status-badge published");
}

TEST_F(LinkedInWorkspace, APostOpensInTheEditorWithDraftsAndSavesChecked) {
  const std::string path = "content/fr/linkedin/queue/older.md";
  const std::string original = linkedin_file("Older topic", "2025-03-01", "Older body");
  app.click(".panel-left .post-item", 1);
  EXPECT_EQ(app.text(".panel-center .mode-tabs .tab.active"), "Edit selected");
  EXPECT_EQ(app.value(".md-editor"), original);

  // The editor holds the whole file, front matter included, so an edit of the body has to repeat
  // the header.
  const std::string edited = linkedin_file("Older topic", "2025-03-01", "Fixed body");
  app.input(".md-editor", edited);
  EXPECT_EQ(app.text(".social-card-body"), "Fixed body") << "the preview reads the draft";
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes ●");
  EXPECT_EQ(app.text(".post-item.selected .draft-dot"), "●");
  // The way back goes through another row, as this part is about moving between posts and not
  // about clicking the open one.
  app.click(".panel-left .post-item", 0);
  app.click(".panel-left .post-item", 1);
  EXPECT_EQ(app.value(".md-editor"), edited) << "the draft stays across selections";

  // Another program's change since the draft began is not overwritten.
  const std::string theirs = linkedin_file("Older topic", "2025-03-01", "Theirs");
  // Written silently and with no time passing, so the app learns of the change from the check that
  // the save itself makes.
  app.write_file(path, theirs);
  app.key("Ctrl+S");
  EXPECT_EQ(app.text(".status-msg"), "Save error: the file changed on disk since it was opened");
  EXPECT_EQ(quillmoor::read_file(app.path(path)).value_or(""), theirs);
  // Replacing the other program's text takes this second, explicit step. It writes the draft as it
  // was typed and clears the unsaved marks.
  app.click(".conflict-actions .btn-small", "Overwrite");
  EXPECT_EQ(quillmoor::read_file(app.path(path)).value_or(""), edited);
  EXPECT_EQ(app.text(".status-msg"), "Saved.");
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes");
  EXPECT_FALSE(app.exists(".draft-dot"));
  EXPECT_EQ(app.text(".social-card-body"), "Fixed body");
}

// One post goes through the three cases in turn: changed without edits, changed with edits, and
// removed with edits.
TEST_F(LinkedInWorkspace, TheOpenPostFollowsItsFileOnDisk) {
  const char* path = "content/fr/linkedin/queue/older.md";
  app.click(".panel-left .post-item", 1);
  app.change_file(path, linkedin_file("Older topic", "2025-03-01", "Theirs"));
  app.advance(std::chrono::seconds(1));
  EXPECT_EQ(app.text(".social-card-body"), "Theirs") << "no edits: shown at once";
  EXPECT_FALSE(app.exists(".notice"));

  const std::string mine = linkedin_file("Older topic", "2025-03-01", "Mine");
  // From here the post has unsaved text, so the next change on disk raises a notice instead of
  // replacing it.
  app.input(".md-editor", mine);
  app.change_file(path, linkedin_file("Older topic", "2025-03-01", "Theirs again"));
  app.advance(std::chrono::seconds(1));
  EXPECT_EQ(app.text(".notice-text"), "This post changed on disk.");
  EXPECT_EQ(app.value(".md-editor"), mine);

  // The removal takes over the notice about the change, which is no longer a choice the user can
  // make.
  app.remove_file(path);
  app.advance(std::chrono::seconds(1));
  EXPECT_EQ(app.text(".notice-text"), "This post was removed on disk.");
  // The old name is free again, so the post is written back under it with the text from the
  // editor.
  app.click(".notice-action", "Save as new");
  EXPECT_EQ(app.text(".notice-text"), "Saved older.md.");
  EXPECT_EQ(quillmoor::read_file(app.path(path)).value_or(""), mine);
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes");
}

TEST_F(LinkedInWorkspace, RowButtonsDoNotSelectTheRow) {
  app.click(".panel-left .post-item", 0);
  app.click(".btn-publish", 1);  // "Older topic", not selected; posted today, so listed first
  // The titles read as before, but "Older topic" is now the first posted row and no longer the
  // second queued one.
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  EXPECT_EQ(row_classes(), (Texts{"post-item selected", "post-item", "post-item"}));
  EXPECT_EQ(app.text(".social-card-body"), "Newer body");

  app.click(".btn-delete", 0);  // the selected one: the row goes, the preview keeps its copy
  EXPECT_EQ(row_titles(), (Texts{"Older topic", "Posted topic"}));
  EXPECT_EQ(row_classes(), (Texts{"post-item", "post-item"}));
  EXPECT_EQ(app.text(".social-card-body"), "Newer body");
}

// Two queued posts are called shared.md, one in each language, so the file name alone doesn't tell
// which one to move.
TEST_F(LinkedInWorkspace, MarkPostedMovesTheFileOfTheListLanguage) {
  click_list_tab("EN");
  app.click(".btn-publish", 0);
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (0)", "Posted (1)"}));
  EXPECT_EQ(row_titles(), (Texts{"English topic"}));
  EXPECT_EQ(app.text(".panel-left .post-item-date"), today_local_date()) << "dated when marked";
  EXPECT_EQ(app.count(".post-item-actions"), 0u);

  EXPECT_FALSE(fs::exists(app.path("content/en/linkedin/queue/shared.md")));
  // Marking does more than move the file: it also rewrites the status in the front matter.
  const std::string moved = read_file(app.path("content/en/linkedin/published/shared.md"));
  EXPECT_NE(moved.find("status: \"published\""), std::string::npos) << moved;
  EXPECT_TRUE(fs::exists(app.path("content/fr/linkedin/queue/shared.md")))
      << "the French post of the same name stays queued";
}

TEST_F(LinkedInWorkspace, MarkPostedDatesThePostWithTheClocksDay) {
  // A day set by hand, so the date on the row can be traced to the app's clock and not to the
  // machine's.
  app.clock.day = "2031-05-06";
  click_list_tab("EN");
  app.click(".btn-publish", 0);
  EXPECT_EQ(app.text(".panel-left .post-item-date"), "2031-05-06");
}

TEST_F(LinkedInWorkspace, MarkingTheSelectedPostKeepsItHighlightedAndFollowsItsFile) {
  app.click(".panel-left .post-item", 1);
  // Leaves the post with unsaved text. Moving the file now would part it from its edits, so the
  // next click asks before it does anything.
  app.input(".md-editor", linkedin_file("Older topic", "2025-03-01", "Fixed first"));
  app.click(".btn-publish", 1);
  EXPECT_EQ(app.text(".notice-text"), "This post has unsaved changes.");
  EXPECT_EQ(app.texts(".notice-action"), (Texts{"Save and mark posted", "Cancel"}));
  // One answer does both steps in order: the edits are saved to the queued file, then that file is
  // marked and moved.
  app.click(".notice-action", "Save and mark posted");

  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  // Still row 1, but in the other section: the post, dated today, heads the posted list, and the
  // selection went along with it.
  EXPECT_EQ(row_classes(), (Texts{"post-item", "post-item selected", "post-item"}));
  EXPECT_EQ(app.text(".status-badge"), "published") << "the preview follows the file";
  EXPECT_EQ(app.text(".preview-date"), app.clock.today());
  EXPECT_EQ(app.text(".social-card-body"), "Fixed first") << "the edits were saved first";
  EXPECT_EQ(app.text(".editor-wrap .btn-primary"), "Save changes");
  // Looks for the edited body instead of comparing the whole text, since marking has changed the
  // status and date in the header.
  EXPECT_NE(app.value(".md-editor").find("Fixed first"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(app.path("content/fr/linkedin/queue/older.md")));
}

TEST_F(LinkedInWorkspace, DeleteRemovesTheQueuedFile) {
  // Index 1 is "Older topic", deleted here while no post is selected.
  app.click(".btn-delete", 1);
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (1)", "Posted (1)"}));
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Posted topic"}));
  EXPECT_FALSE(fs::exists(app.path("content/fr/linkedin/queue/older.md")));
  EXPECT_EQ(app.texts(".panel-right p"), (Texts{kEmptyPreview})) << "nothing got selected";
}

// Files that are not plain posts, each in a project of its own.
class LinkedInOddFiles : public ::testing::Test {
 protected:
  // Kept apart from the fixture's setup so that a test can write its odd files first and have them
  // read when the project opens.
  void open() {
    app.open_project();
    app.click(".tab", "LinkedIn");
  }
  Texts row_titles() const { return app.texts(".panel-left .post-item-title"); }

  TestApp app;
};

TEST_F(LinkedInOddFiles, ANameThatIsNotUtf8IsMarkedPostedAndDeletedByItsOwnBytes) {
  // Both show as "x\uFFFD.md", the name of the third file.
  app.write_file("content/en/linkedin/queue/x\xE9.md",
                 linkedin_file("Latin", "2025-05-02", "Latin body", "draft", "en"));
  app.write_file("content/en/linkedin/queue/x\xE8.md",
                 linkedin_file("Doomed", "2025-05-01", "Doomed body", "draft", "en"));
  // EF BF BD is U+FFFD in UTF-8, so this name is valid and spelled just as the other two are
  // displayed. An action that went by the displayed name would hit this file.
  app.write_file("content/en/linkedin/queue/x\xEF\xBF\xBD.md",
                 linkedin_file("Shown name", "2025-01-01", "Body", "draft", "en"));
  open();
  app.click(".panel-left .tab", "EN");
  // The dates fix the order, so the test can tell the three rows apart by index despite their
  // equal names.
  ASSERT_EQ(row_titles(), (Texts{"Latin", "Doomed", "Shown name"}));

  app.click(".btn-publish", 0);
  EXPECT_TRUE(fs::exists(app.path("content/en/linkedin/published/x\xE9.md")));
  // "Latin" has left the queue, so index 0 of the delete buttons is now "Doomed".
  app.click(".btn-delete", 0);
  EXPECT_FALSE(fs::exists(app.path("content/en/linkedin/queue/x\xE8.md")));
  // The queue comes first in the list, so "Shown name" stands above the posted "Latin", although
  // its date is older.
  EXPECT_EQ(row_titles(), (Texts{"Shown name", "Latin"}));
  EXPECT_TRUE(fs::exists(app.path("content/en/linkedin/queue/x\xEF\xBF\xBD.md")));
}

TEST_F(LinkedInOddFiles, AFileTooLargeToOpenIsListedByNameAndCannotBeSelected) {
  // 17 << 20 is 17,825,792 characters of body, and the file's header comes on top.
  app.write_file("content/fr/linkedin/queue/big.md",
                 linkedin_file("Big", "2025-03-05", std::string(17 << 20, 'x')));
  app.write_file("content/fr/linkedin/queue/small.md", linkedin_file("Small", "2025-03-01", "s"));
  open();
  // The title inside the file is not used: the row falls back to the file name and goes below the
  // dated post.
  EXPECT_EQ(row_titles(), (Texts{"Small", "big.md"})) << "big.md has no date to sort by";
  EXPECT_EQ(app.text(".panel-left .post-item-date", 1), "too large to open");
  // The click is ignored: the row takes no highlight and the preview stays empty.
  app.click(".panel-left .post-item", 1);
  EXPECT_EQ(app.classes(".panel-left .post-item", 1), "post-item");
  EXPECT_EQ(app.texts(".panel-right p"), (Texts{kEmptyPreview}));
}

TEST_F(LinkedInWorkspace, FailedActionsChangeNothingAndSayWhy) {
  // A posted post of the same name already exists: marking refuses to replace it.
  app.write_file("content/fr/linkedin/published/older.md",
                 linkedin_file("Other posted", "2024-01-01", "Other"));
  // A queued file removed behind the program's back: deleting it fails.
  fs::remove(app.path("content/fr/linkedin/queue/shared.md"));

  // Read after the changes on disk but before any reload, so it still lists the post whose file is
  // already gone.
  const Texts before = row_titles();
  // Row 1 is older.md, whose name is taken in the posted folder. The refusal must leave both files
  // as they are.
  app.click(".btn-publish", 1);
  EXPECT_EQ(app.text(".notice-text"),
            "Could not mark “Older topic” as posted: A posted LinkedIn post named older.md "
            "already exists");
  // Row 0 is shared.md, removed above. The notice passes on the system's own reason for the
  // failure.
  app.click(".btn-delete", 0);
  EXPECT_EQ(app.text(".notice-text"), "Could not delete “Newer topic”: No such file or directory");
  EXPECT_EQ(row_titles(), before) << "the lists are not reloaded";
  // A reload would have given a queue of 1 and 2 posted, so the old counts show that a failed
  // action leaves the lists alone.
  EXPECT_EQ(app.texts(".panel-left .section-label"), (Texts{"Queue (2)", "Posted (1)"}));
  EXPECT_TRUE(fs::exists(app.path("content/fr/linkedin/queue/older.md")));
  EXPECT_EQ(read_file(app.path("content/fr/linkedin/published/older.md")),
            linkedin_file("Other posted", "2024-01-01", "Other"));
  // Failures of row actions are told in the notice, not in the status line of the middle panel.
  EXPECT_FALSE(app.exists(".status-msg"));
}

// The highlight goes by file name, while the preview holds on to the post that was selected. On
// the EN tab this lights up a row whose post is not the one in the card.
TEST_F(LinkedInWorkspace, SwitchingLanguagesKeepsTheSelection) {
  app.click(".panel-left .post-item", 0);  // fr/shared.md
  click_list_tab("EN");
  EXPECT_EQ(row_classes(), (Texts{"post-item selected"}))
      << "an English row of the same file name shows selected";
  EXPECT_EQ(app.text(".social-card-body"), "Newer body");

  click_list_tab("FR");
  EXPECT_EQ(row_classes(), (Texts{"post-item selected", "post-item", "post-item"}));

  // older.md has no English file of the same name, so on the EN tab no row is highlighted, though
  // the selection itself remains.
  app.click(".panel-left .post-item", 1);  // fr/older.md
  click_list_tab("EN");
  EXPECT_EQ(row_classes(), (Texts{"post-item"}));
}

TEST_F(LinkedInWorkspace, ComingBackFromBlogModeShowsTheFrenchListsAndTheSameSelection) {
  // Leaves both the list language and the selection on English, to see which of the two survives
  // the change of mode.
  click_list_tab("EN");
  app.click(".panel-left .post-item", 0);
  app.click(".tab", "Blog");
  app.click(".tab", "LinkedIn");
  // The list panel is built anew and starts on FR. The selected post is kept outside it, so the
  // card below still shows the English one.
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active");
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  EXPECT_EQ(app.text(".social-card-body"), "English body");
  EXPECT_EQ(app.text(".preview-lang-badge"), "EN");
}

TEST_F(LinkedInWorkspace, CopyPutsTheBodyOnTheClipboardAndTheMarkStays) {
  // The body has backticks, a backslash, a dollar brace and a blank line: characters that would
  // come out changed if the text were escaped or expanded on its way to the clipboard. In the
  // source "\\" stands for one backslash.
  app.write_file("content/fr/linkedin/queue/tricky.md",
                 linkedin_file("Tricky", "2025-01-01", "Use `code`, C:\\path and ${x}.\n\nBye"));
  app.click(".btn-small", "↻");
  app.click(".panel-left .post-item-title", "Tricky");
  EXPECT_EQ(app.text(".btn-copy"), "Copy");
  EXPECT_EQ(app.classes(".social-card-header button"), "btn-copy");

  // Counted before the click, so the check asks for exactly one more copy and doesn't depend on
  // earlier ones.
  const std::size_t copies_before = app.copies().size();
  app.click(".btn-copy");
  ASSERT_EQ(app.copies().size(), copies_before + 1);
  EXPECT_EQ(app.copies().back(), "Use `code`, C:\\path and ${x}.\n\nBye");
  // The changed label is the user's sign that the copy was made. The checks after this follow how
  // long it stays.
  EXPECT_EQ(app.text(".btn-copy"), "Copied ✓");

  app.click(".panel-left .post-item", 0);
  EXPECT_EQ(app.text(".btn-copy"), "Copied ✓") << "the mark is not tied to the post";
  app.click(".panel-left .tab", "EN");
  EXPECT_EQ(app.text(".btn-copy"), "Copied ✓");

  // Leaving LinkedIn mode discards the preview panel along with its mark. Showing it again copies
  // nothing, as the last count confirms.
  app.click(".tab", "Blog");
  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.text(".btn-copy"), "Copy") << "a new panel starts without the mark";
  EXPECT_EQ(app.copies().size(), copies_before + 1);
}

TEST_F(LinkedInWorkspace, CardBodyIsPlainTextThatKeepsItsLineBreaks) {
  const std::string body =
      "First line\nsecond line\n\n\nAfter blank lines <b>not bold</b> **nor this**\n";
  // The body has single and multiple line breaks, HTML tags, Markdown stars and a final newline,
  // and all of it has to show in the card exactly as written.
  app.write_file("content/fr/linkedin/queue/lines.md", linkedin_file("Lines", "2025-01-02", body));
  app.click(".btn-small", "↻");
  app.click(".panel-left .post-item-title", "Lines");
  EXPECT_EQ(app.text(".social-card-body"), body);
  EXPECT_EQ(app.count(".social-card-body b"), 0u);
  EXPECT_EQ(app.html(".social-card-body"), "") << "set as text, never as markup";
  // pre-wrap is what makes the line breaks visible: the body is one piece of plain text, and
  // without this style a browser would fold the breaks into spaces.
  EXPECT_EQ(app.attr(".social-card-body", "style"), "white-space: pre-wrap");
}

TEST(LinkedInPreview, StatusBadgeIsPublishedOnlyForTheExactText) {
  struct Case {
    const char* status;
    const char* classes;
  };
  // The class depends on an exact match, case included: "Published" and "posted" both get the
  // draft look. The badge's text is still the status as stored.
  const Case cases[] = {
      {"published", "status-badge published"},
      {"Published", "status-badge draft"},
      {"draft", "status-badge draft"},
      {"posted", "status-badge draft"},
  };
  TestApp app;
  // The status also serves as file name and title, which lets the second loop find each row by it.
  // All four files lie in the queue, so the "published" badge comes from the front matter and not
  // from the folder.
  for (const auto& c : cases)
    app.write_file(fmt::format("content/fr/linkedin/queue/{}.md", c.status),
                   linkedin_file(c.status, "2025-01-01", "x", c.status));
  app.open_project();
  app.click(".tab", "LinkedIn");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    app.click(".panel-left .post-item-title", c.status);
    EXPECT_EQ(app.classes(".status-badge"), c.classes);
    EXPECT_EQ(app.text(".status-badge"), c.status);
  }
}

// The badge shows what the front matter says, even if it is no language of the project. Upper case
// is done by Unicode rules: "straße" has six letters and becomes the seven of "STRASSE".
TEST(LinkedInPreview, LanguageBadgeIsTheStoredLanguageInUpperCase) {
  TestApp app;
  app.write_file("content/fr/linkedin/queue/a.md", linkedin_file("A", "", "x", "draft", "straße"));
  // Without a header there is no title, so the row is called by its file name, and the whole file
  // counts as the body.
  app.write_file("content/fr/linkedin/queue/b.md", "no front matter");
  app.open_project();
  app.click(".tab", "LinkedIn");
  app.click(".panel-left .post-item-title", "A");
  EXPECT_EQ(app.text(".preview-lang-badge"), "STRASSE");
  EXPECT_EQ(app.text(".preview-date"), "");
  app.click(".panel-left .post-item-title", "b.md");
  EXPECT_EQ(app.text(".preview-lang-badge"), "FR") << "a post without front matter defaults to fr";
  EXPECT_EQ(app.text(".social-card-body"), "no front matter");
}

// Opens a project without any posts, as these tests deal with the form alone.
class LinkedInCenterForm : public ::testing::Test {
 protected:
  void SetUp() override {
    app.open_project();
    app.click(".tab", "LinkedIn");
  }
  // The button is always on the page; whether it can be used is read from its disabled state.
  bool generate_enabled() const { return !app.disabled(".btn-generate"); }

  TestApp app;
};

TEST_F(LinkedInCenterForm, ShowsTheFormWithItsTexts) {
  EXPECT_EQ(app.texts(".panel-center .mode-tabs button"),
            (Texts{"+ New LinkedIn post", "Edit selected"}));
  EXPECT_EQ(app.classes(".panel-center .mode-tabs button"), "tab active");
  EXPECT_EQ(app.texts(".form label"), (Texts{"Product / topic", "Angle / key points", "Language"}));
  EXPECT_EQ(app.attr(".form input", "placeholder"), "e.g. Mergelo — automated PR review");
  EXPECT_EQ(app.attr(".form textarea", "placeholder"),
            "What problem it solves, standout feature, who it's for...");
  EXPECT_EQ(app.attr(".form textarea", "rows"), "4");
  // The third field is the language choice. The extra class sets it apart from the two text fields
  // above it.
  EXPECT_EQ(app.classes(".form .field", 2), "field field-row");
  EXPECT_EQ(app.texts(".form .lang-tabs .tab"), (Texts{"FR", "EN"}));
  EXPECT_EQ(app.classes(".form .tab", 0), "tab active");
  EXPECT_FALSE(app.exists(".status-msg"));
  EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  EXPECT_EQ(app.classes(".btn-generate"), "btn-primary btn-generate");
}

TEST_F(LinkedInCenterForm, GenerateNeedsATopicAndAnAngleAndSpacesCount) {
  struct Case {
    const char* topic;
    const char* angle;
    bool enabled;
  };
  // Both fields must be non-empty, but nothing is trimmed, so a single space in each is enough to
  // enable the button.
  const Case cases[] = {
      {"", "", false},
      {"Mergelo", "", false},
      {"", "Faster reviews", false},
      {"Mergelo", "Faster reviews", true},
      {" ", " ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("topic '{}', angle '{}'", c.topic, c.angle));
    // All cases share one form. Each input replaces the text of the case before, so the empty ones
    // also show the button going back to disabled.
    app.input(".form input", c.topic);
    app.input(".form textarea", c.angle);
    EXPECT_EQ(generate_enabled(), c.enabled);
    EXPECT_EQ(app.text(".btn-generate"), "Generate & queue");
  }
}

// The language of the next post and the language of the list are two separate settings, each with
// its own pair of tabs.
TEST_F(LinkedInCenterForm, LanguageTabsAreIndependentOfTheList) {
  app.click(".form .tab", "EN");
  EXPECT_EQ(app.classes(".form .tab", 0), "tab");
  EXPECT_EQ(app.classes(".form .tab", 1), "tab active");
  EXPECT_EQ(app.classes(".panel-left .tab", 0), "tab active") << "the list stays on FR";
  app.click(".form .tab", "FR");
  EXPECT_EQ(app.classes(".form .tab", 0), "tab active");
}

// What is typed into the form lives in the panel and goes with it, unlike the edits of an existing
// post, which are kept as drafts.
TEST_F(LinkedInCenterForm, StartsEmptyAgainAfterAVisitToBlogMode) {
  app.input(".form input", "Mergelo");
  app.input(".form textarea", "Faster reviews");
  app.click(".form .tab", "EN");
  // Leaving the mode drops the form. Coming back makes a new one with empty fields, FR chosen and
  // the button disabled.
  app.click(".tab", "Blog");
  app.click(".tab", "LinkedIn");
  EXPECT_EQ(app.value(".form input"), "");
  EXPECT_EQ(app.value(".form textarea"), "");
  EXPECT_EQ(app.classes(".form .tab", 0), "tab active");
  EXPECT_FALSE(generate_enabled());
}

// Deleting asks nothing beforehand, and the notice offers the way back.
TEST_F(LinkedInWorkspace, DeleteGoesToTheTrashWithAnUndo) {
  app.click(".btn-delete", 1);
  EXPECT_EQ(app.text(".notice-text"), "Deleted “Older topic”.");
  app.click(".notice-action", "Undo");
  // The post returns to its old position because the order comes from the date in the file, and
  // the file is restored byte for byte.
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  EXPECT_EQ(read_file(app.path("content/fr/linkedin/queue/older.md")),
            linkedin_file("Older topic", "2025-03-01", "Older body"));
}

TEST_F(LinkedInWorkspace, TheOpenPostIsNotMarkedPostedAfterAnotherProgramReplacedIt) {
  // Opening the post fixes the text that later actions compare the file with.
  app.click(".panel-left .post-item", 1);
  const std::string theirs = linkedin_file("Older topic", "2025-03-01", "Their body");
  // Title and date match the original, so the list gives no hint of the change. It shows in the
  // body alone.
  app.write_file("content/fr/linkedin/queue/older.md", theirs);
  // Marking compares the file with the text that was opened, finds them different and stops before
  // writing or moving anything. The other program's version stays in the queue.
  app.click(".btn-publish", 1);
  EXPECT_EQ(row_titles(), (Texts{"Newer topic", "Older topic", "Posted topic"}));
  EXPECT_EQ(read_file(app.path("content/fr/linkedin/queue/older.md")), theirs);
  EXPECT_FALSE(fs::exists(app.path("content/fr/linkedin/published/older.md")));
}

}  // namespace
}  // namespace quillmoor::test
