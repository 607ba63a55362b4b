/*
 * Stores drafts as files in a temporary state folder and reads them back through the same
 * functions. The fixture supplies the folder and a sample draft; the tests write with store_draft,
 * load the whole folder, and compare complete StoredDraft values, so a field lost on the way to
 * disk fails the comparison. They also pin down what identifies a draft, who may read its file,
 * and which files in the folder the loader passes over.
 */
#include "state/user/drafts.h"

#include <sys/stat.h>

#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class DraftsStoreTest : public StoreTest {
 protected:
  // The tests also spell this folder out as a relative path for names() and write(), so the two
  // spellings have to change together.
  std::string folder() const { return path("state/quillmoor/drafts"); }

  // Two calls with the same file name give equal keys, whatever their texts. A test that needs a
  // second key has to change a key field itself.
  static StoredDraft draft(std::string file_name, std::string text) {
    return {.key = {.project = "/blog",
                    .workspace = AppMode::Blog,
                    .lang = "fr",
                    .section = "queue",
                    .file_name = std::move(file_name)},
            .folder = "/blog/content/fr/queue",
            .text = std::move(text)};
  }
};

TEST_F(DraftsStoreTest, FolderFollowsTheUsersStateFolder) {
  struct Case {
    Environment env;
    std::string expected;
  };
  const Case cases[] = {
      {{{{"XDG_STATE_HOME", path("xdg")}, {"HOME", path("home")}}}, path("xdg/quillmoor/drafts")},
      {{{{"HOME", path("home")}}}, path("home/.local/state/quillmoor/drafts")},
      // A relative XDG_STATE_HOME is not a valid setting and is ignored.
      {{{{"XDG_STATE_HOME", "relative"}, {"HOME", path("home")}}},
       path("home/.local/state/quillmoor/drafts")},
  };
  for (const Case& c : cases) EXPECT_EQ(drafts_folder(user_folders(c.env)), c.expected);
}

TEST_F(DraftsStoreTest, OneFilePerPostThatALaterWriteReplaces) {
  ASSERT_TRUE(store_draft(folder(), draft("a.md", "first")));
  ASSERT_TRUE(store_draft(folder(), draft("a.md", "Ünïcode\n\"quoted\"\r\n")));
  StoredDraft other = draft("a.md", "same name, other section");
  // The section is part of the key, so this draft must get a file of its own although its file
  // name is the same.
  other.key.section = "published";
  // What the post's file held when the draft began comes back whole, its 64-bit hash too.
  other.base = FileStamp{.size = 12, .modified_ns = 1'700'000'000'123'456'789, .hash = ~0ull};
  ASSERT_TRUE(store_draft(folder(), other));

  const auto loaded = load_stored_drafts(folder());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(names("state/quillmoor/drafts").size(), 2u) << "no temporary file is left";
  // The loading order is left open: the section decides which draft each one is compared with.
  for (const StoredDraft& d : loaded)
    EXPECT_EQ(d, d.key.section == "queue" ? draft("a.md", "Ünïcode\n\"quoted\"\r\n") : other);

  struct stat st;
  const std::string any = folder() + "/" + *names("state/quillmoor/drafts").begin();
  ASSERT_EQ(::stat(any.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "drafts are the user's text";

  ASSERT_TRUE(remove_stored_draft(folder(), other.key));
  ASSERT_TRUE(remove_stored_draft(folder(), other.key)) << "a file already gone is no error";
  EXPECT_EQ(load_stored_drafts(folder()),
            std::vector<StoredDraft>{draft("a.md", "Ünïcode\n\"quoted\"\r\n")});
}

TEST_F(DraftsStoreTest, FilesThatAreNotDraftsAreLeftOut) {
  ASSERT_TRUE(store_draft(folder(), draft("kept.md", "text")));
  // In order: no JSON, no object, no text field, an unknown workspace, a file name that climbs out
  // of its folder, and a number where a string belongs.
  const char* junk[] = {
      "not json",
      "[]",
      R"({"project":"/b","workspace":"blog","lang":"fr","section":"queue","file_name":"x.md","folder":"/b"})",
      R"({"project":"/b","workspace":"mail","lang":"fr","section":"queue","file_name":"x.md","folder":"/b","text":""})",
      R"({"project":"/b","workspace":"blog","lang":"fr","section":"queue","file_name":"../x.md","folder":"/b","text":""})",
      R"({"project":1,"workspace":"blog","lang":"fr","section":"queue","file_name":"x.md","folder":"/b","text":""})",
  };
  int n = 0;
  for (const char* text : junk) {
    EXPECT_EQ(parse_stored_draft(text), std::nullopt) << text;
    write("state/quillmoor/drafts/junk" + std::to_string(n++) + ".draft.json", text);
  }
  // Valid draft JSON under another kind of name: here the file name alone must keep it out.
  write("state/quillmoor/drafts/notes.txt", stored_draft_json(draft("other.md", "x")));
  EXPECT_EQ(load_stored_drafts(folder()), std::vector<StoredDraft>{draft("kept.md", "text")});
  // A folder that does not exist reads as one without drafts.
  EXPECT_TRUE(load_stored_drafts(path("missing")).empty());
}

}  // namespace
}  // namespace quillmoor::test
