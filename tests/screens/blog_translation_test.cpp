// Translating a post from the preview, against a fake DeepSeek behind the real HTTP client.

#include "screens/blog_translation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/disk/files.h"
#include "support/fake_provider.h"
#include "support/post_files.h"
#include "support/run_until.h"
#include "support/test_app.h"
#include "workspace_llm_test.h"

namespace quillmoor::test {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// A French post whose body holds a line that reads like a front matter field and a fence.
const std::string kBonjour = post_text(
    {.title = "Bonjour", .description = "Salut", .body = "Corps\n---\ntranslationKey: corps\n"});
// The same file once keyed: the key ends its front matter.
const std::string kBonjourKeyed =
    "---\ntitle: \"Bonjour\"\ndescription: \"Salut\"\ndate: \"2025-01-10\"\nlang: \"fr\"\n"
    "status: \"draft\"\ntranslationKey: \"bonjour\"\n---\n\nCorps\n---\ntranslationKey: corps\n";
// What the model answers for it: fenced, still saying "fr".
constexpr const char* kHelloReply =
    "```markdown\n---\ntitle: \"Hello\"\ndescription: \"Hi\"\ndate: \"2025-01-10\"\nlang: "
    "\"fr\"\nstatus: \"draft\"\n---\n\nBody\n---\ntranslationKey: body\n```";
// And the file stored from that answer.
constexpr const char* kHelloFile =
    "---\ntitle: \"Hello\"\ndescription: \"Hi\"\ndate: \"2025-01-10\"\nlang: \"en\"\n"
    "status: \"draft\"\ntranslationKey: \"bonjour\"\n---\n\nBody\n---\ntranslationKey: body";

// The text of a short post that already has a translation key. It has no status, so a test can see
// what is added to a translation. The same arguments give the same text, which lets a test call it
// again to show that a file was not touched.
std::string keyed(std::string_view title, std::string_view lang, std::string_view key) {
  return fmt::format("---\ntitle: \"{}\"\nlang: \"{}\"\ntranslationKey: \"{}\"\n---\nBody.", title,
                     lang, key);
}

// Puts the French post in place but leaves start() to the tests, so that each can first add files
// of its own and choose whether teasers are on.
class BlogTranslationTest : public WorkspaceLlmTest {
 protected:
  BlogTranslationTest() { app.write_file("content/fr/queue/bonjour.md", kBonjour); }

  // Starts the translation of the selected post; true once the model has the request.
  bool translate() {
    // Counted before the click, so the wait is for one request more than before, whatever was sent
    // earlier in the test.
    const std::size_t sent = provider.requests().size();
    app.click(".btn-translate");
    return wait_for_requests(sent + 1);
  }
  // Holds as soon as no progress is shown, which is also the case before anything has started, so
  // it belongs after a translate() that returned true.
  bool wait_until_ended() {
    return pump_until(app, [&] { return !app.exists(".generation-progress"); });
  }
  std::string status() const { return app.text(".panel-right .status-msg"); }
  // A missing file reads as "(none)", so a comparison fails with a clear text.
  std::string read(std::string_view relative) const {
    return read_text_file(app.path(relative)).value_or("(none)");
  }
};

TEST_F(BlogTranslationTest, StoresTheTranslationInTheOtherQueueAndKeysBothPosts) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  EXPECT_EQ(app.text(".preview-meta .btn-translate"), "Translate to EN");
  EXPECT_FALSE(app.exists(".pair-link"));
  ASSERT_TRUE(translate());
  EXPECT_EQ(status(), "Translating…");
  // The button is disabled while the request is in flight, which keeps a second click from
  // starting another translation.
  EXPECT_TRUE(app.disabled(".btn-translate"));
  EXPECT_EQ(app.text(".generation-elapsed"), "0 s");
  const FakeProvider::Request request = provider.requests()[0];
  EXPECT_EQ(request.system, "You write. Write entirely in English.");
  // The prompt carries the whole file after a blank line, front matter included and still without
  // a key.
  EXPECT_NE(request.user.find("\n\n" + kBonjour), std::string::npos) << request.user;

  provider.answer_text(kHelloReply);
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(), "Translated to EN: bonjour.md");
  EXPECT_EQ(queue("en"), Texts{"bonjour.md"});
  // Compared with the reply, the stored file has lost its code fence, says "en" where the model
  // left "fr", and has gained the key. The translationKey line in the body stays as it was: only
  // the front matter is edited.
  EXPECT_EQ(read("content/en/queue/bonjour.md"), kHelloFile);
  // The original gets the same key, and its body line that looks like a key is likewise left
  // alone.
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjourKeyed);
  EXPECT_EQ(app.notifier.shown, Texts{"Post ready: Hello"});

  // The lists are read again; the original stays selected, its editor showing the key.
  EXPECT_EQ(app.text(".post-item.selected .post-item-title"), "Bonjour");
  // The editor must follow the file. If it still held the text without the key, a later save would
  // take the key out again and break the pair.
  EXPECT_EQ(app.value(".md-editor"), kBonjourKeyed);
  EXPECT_EQ(app.text(".pair-link"), "Other language: Hello");
  // Once the post has its translation, the link takes the place of the button.
  EXPECT_FALSE(app.exists(".btn-translate"));
  EXPECT_EQ(app.texts(".pair-marker"), Texts{"EN"});

  // The result is also a notice, whose "Open" shows the translation in its own list.
  EXPECT_EQ(app.text(".notice-text"), "Translated to EN: bonjour.md");
  // The translation is in the other language's list, so opening it has to switch the tab as well
  // as the selection.
  app.click(".notice-action", "Open");
  EXPECT_EQ(app.text(".panel-left .lang-tabs .tab.active"), "EN");
  EXPECT_EQ(app.text(".post-item.selected .post-item-title"), "Hello");
  EXPECT_EQ(app.value(".md-editor"), kHelloFile);
}

TEST_F(BlogTranslationTest, ItsProgressShowsInThePreviewOfThePostBeingTranslatedAlone) {
  app.write_file("content/fr/queue/seul.md", post_text({.title = "Seul"}));
  start(false);
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  EXPECT_EQ(status(), "Translating…");

  app.click(".post-item-title", "Seul");
  EXPECT_FALSE(app.exists(".panel-right .status-msg")) << "not under another post";
  provider.answer_text(kHelloReply);
  ASSERT_TRUE(wait_until_ended()) << "the translation goes on meanwhile";
  // With another post selected, the result is told by the notice alone. The status is kept with
  // the post it concerns and appears when that post is selected again.
  EXPECT_FALSE(app.exists(".panel-right .status-msg"));
  EXPECT_EQ(app.text(".notice-text"), "Translated to EN: bonjour.md");

  app.click(".post-item-title", "Bonjour");
  EXPECT_EQ(status(), "Translated to EN: bonjour.md");
}

TEST_F(BlogTranslationTest, ANameTakenByAnotherPairGivesAFreeNameAndAKeyedOriginalStaysAsItIs) {
  // Two posts with the same file name but different keys, k1 and k2, are not a pair. The English
  // one can therefore still be translated, though its name is already taken in the French queue.
  app.write_file("content/en/queue/key.md", keyed("Key", "en", "k1"));
  app.write_file("content/fr/queue/key.md", keyed("Autre", "fr", "k2"));
  start(false);
  app.click(".panel-left .tab", "EN");
  app.click(".post-item-title", "Key");
  EXPECT_EQ(app.text(".btn-translate"), "Translate to FR");
  app.click(".btn-translate");
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(provider.requests()[0].system, "You write. Write entirely in French.");
  // The reply has nothing but a title in its front matter, so language, key and status must be
  // filled in by the application.
  provider.answer_text("---\ntitle: \"Clé\"\n---\nCorps.");
  ASSERT_TRUE(wait_until_ended());

  EXPECT_EQ(status(), "Translated to FR: key-2.md");
  // The key is k1, carried over from the original, and the name becomes key-2.md because key.md
  // belongs to the other post.
  EXPECT_EQ(read("content/fr/queue/key-2.md"),
            "---\ntitle: \"Clé\"\nlang: \"fr\"\ntranslationKey: \"k1\"\nstatus: \"draft\"\n---\n"
            "Corps.");
  EXPECT_EQ(read("content/fr/queue/key.md"), keyed("Autre", "fr", "k2"));
  // The original already had its key, so there is no reason to write it again.
  EXPECT_EQ(read("content/en/queue/key.md"), keyed("Key", "en", "k1"));
  // The names differ now, key.md and key-2.md, so it is the shared key that links the two.
  EXPECT_EQ(app.text(".pair-link"), "Other language: Clé");
}

TEST_F(BlogTranslationTest, AFailedRequestSaysSoAndWritesNothing) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  provider.answer({.status = 500, .body = "down"});
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(), "Error: DeepSeek error 500 Internal Server Error: down");
  EXPECT_EQ(queue("en"), Texts{});
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjour);
  // After a failure the button is enabled again, so the translation can be retried.
  EXPECT_FALSE(app.disabled(".btn-translate"));
  EXPECT_EQ(app.notifier.shown, Texts{"Generation failed"});
}

TEST_F(BlogTranslationTest, AReplyThatDoesNotReadSavesNothing) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  // The bracket opens a YAML list that is never closed, so the front matter has both its fences
  // and still cannot be parsed.
  provider.answer_text("---\ntitle: [Hello\n---\nBody");
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(),
            "Error: the translation could not be read: its front matter is not valid YAML");
  EXPECT_EQ(queue("en"), Texts{});
  // A key without a translation to go with it would be left behind if the original were written
  // before the reply had been read.
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjour) << "the original is not keyed";
  EXPECT_EQ(app.notifier.shown, Texts{"Generation failed"});
}

TEST_F(BlogTranslationTest, CancelWritesNothingEvenWhenTheAnswerComes) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  // Two seconds pass for the application without the test waiting for them.
  app.advance(2s);
  EXPECT_EQ(app.text(".generation-elapsed"), "2 s");
  app.click(".btn-cancel", "Cancel");
  EXPECT_EQ(status(), "Cancelled.");
  EXPECT_FALSE(app.exists(".generation-elapsed"));
  EXPECT_FALSE(app.disabled(".btn-translate"));
  // The answer is sent after the cancellation, so what follows shows that a late reply is dropped,
  // not just that none came.
  provider.answer_text(kHelloReply);
  ASSERT_TRUE(pump_until(app, [&] { return provider.answered() == 1; }));
  // answered() tells that the reply went out, not that the program has dealt with it. The
  // condition is never true, so this runs posted work for the full 100 ms, and its result of false
  // is expected.
  pump_until(
      app, [] { return false; }, 100ms);
  EXPECT_EQ(queue("en"), Texts{});
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjour);
  EXPECT_EQ(status(), "Cancelled.");
  EXPECT_FALSE(app.exists(".notice"));
}

TEST_F(BlogTranslationTest, AnOriginalChangedOnDiskIsNotOverwrittenButItsTranslationIsSaved) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  // The file changes after the post was read and before the translation starts, so the
  // application's copy is out of date when the key is due to be written.
  const std::string theirs = kBonjour + "Theirs.";
  app.write_file("content/fr/queue/bonjour.md", theirs);
  ASSERT_TRUE(translate());
  provider.answer_text(kHelloReply);
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(), "Error: " + file_changed_error().text);
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), theirs);
  // The model's work is not lost to the conflict: the translation is stored complete with its key,
  // while the original keeps the other writer's text and gets none.
  EXPECT_EQ(read("content/en/queue/bonjour.md"), kHelloFile);
}

TEST_F(BlogTranslationTest, TeasersAreAskedForTheTranslation) {
  start(true);
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  provider.answer_text(kHelloReply);
  // The teasers take a second request, sent once the translation has been answered, as they are
  // written from its text.
  ASSERT_TRUE(wait_for_requests(2));
  EXPECT_EQ(status(), "Generating social posts…");
  const std::string prompt = provider.requests()[1].user;
  // Title and summary are those of the translation, and the address is the post's place under
  // /en/blog/, although the file is still in the queue.
  EXPECT_NE(
      prompt.find("Title: \"Hello\"\nSummary: Hi\nURL: https://carnet.example/en/blog/bonjour\n"),
      std::string::npos)
      << prompt;
  EXPECT_NE(provider.requests()[1].system.find(" Write in English. "), std::string::npos);

  provider.answer_text(R"({"linkedin": "In text", "twitter": "X text"})");
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(), "Translated to EN: bonjour.md");
  EXPECT_EQ(queue("en"), (Texts{"bonjour.md", "bonjour.social.json"}));
  // Following the link selects the translation, whose sidecar was stored next to it; the teasers
  // shown are read from there.
  app.click(".pair-link");
  EXPECT_EQ(app.texts(".social-card-body"), (Texts{"In text", "X text"}));
}

TEST_F(BlogTranslationTest, OnlyPostsWithoutATranslationOfferOneAndOnlyOneRunsAtATime) {
  // Neither file of this pair has a key. The shared name is enough to pair them, even with one in
  // the queue and the other in the blog folder.
  app.write_file("content/fr/queue/paire.md", post_text({.title = "Paire"}));
  app.write_file("content/en/blog/paire.md", post_text({.title = "Pair", .lang = "en"}));
  app.write_file("content/fr/queue/seul.md", post_text({.title = "Seul"}));
  start(false);
  app.click(".post-item-title", "Paire");
  EXPECT_FALSE(app.exists(".btn-translate"));
  EXPECT_EQ(app.text(".pair-link"), "Other language: Pair");

  // A translation keeps the blog form from generating, and goes on without a selection.
  app.click(".post-item-title", "Bonjour");
  ASSERT_TRUE(translate());
  app.click(".mode-tabs .tab", "+ New post");
  // Both fields are filled, so that the button can be disabled for no reason but the running
  // translation. Once that ends, the same form can be generated.
  app.input(".form input", "A title");
  app.input(".form textarea", "An angle");
  EXPECT_TRUE(app.disabled(".btn-generate"));
  EXPECT_TRUE(app.exists(".preview-empty"));
  EXPECT_EQ(status(), "Translating…");
  provider.answer_text(kHelloReply);
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(status(), "Translated to EN: bonjour.md");
  EXPECT_FALSE(app.disabled(".btn-generate"));

  // And a generation keeps translations from starting.
  app.click(".btn-generate");
  ASSERT_TRUE(wait_for_requests(2));
  app.click(".post-item-title", "Seul");
  // "Seul" has no translation, so it does offer the button, but disabled: the generation's request
  // is not answered in this test and is still running.
  EXPECT_TRUE(app.disabled(".btn-translate"));
}

TEST_F(BlogTranslationTest, ADraftOfTheOriginalGetsTheKeySoThatSavingKeepsIt) {
  start(false);
  app.click(".post-item-title", "Bonjour");
  const std::string edited = kBonjour + "Mine.";
  // Typed but not saved, so the file on disk and the draft differ while the translation runs.
  app.input(".md-editor", edited);
  ASSERT_TRUE(translate());
  EXPECT_NE(provider.requests()[0].user.find(kBonjour), std::string::npos)
      << "the file is translated, not the draft";
  provider.answer_text(kHelloReply);
  ASSERT_TRUE(wait_until_ended());
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjourKeyed);
  // The key is put into the draft as well as into the file, and the typed "Mine." is kept.
  EXPECT_EQ(app.value(".md-editor"), kBonjourKeyed + "Mine.");
  // The application itself rewrote the file while the draft was open. That must not count as a
  // change by someone else: the save goes through and keeps both the key and the edit.
  app.click(".btn-primary", "Save changes ●");
  EXPECT_EQ(app.text(".panel-center .status-msg"), "Saved.");
  EXPECT_EQ(read("content/fr/queue/bonjour.md"), kBonjourKeyed + "Mine.");
}

// Asking the provider again for one teaser is an edit of the teasers, read and saved
// like one; the other teaser stays as it was.
TEST_F(BlogTranslationTest, RegenerateAsksForOneTeaserAgainAsAnEdit) {
  const std::string sidecar = "content/fr/queue/bonjour.social.json";
  app.write_file(sidecar, R"({"linkedin": "Old in", "twitter": "Old x"})");
  // Teasers are off for the project here, yet a post that has a sidecar can still ask for one of
  // them again.
  start(false);
  app.click(".post-item-title", "Bonjour");
  const std::size_t sent = provider.requests().size();
  app.click(".btn-regenerate", 1);
  ASSERT_TRUE(wait_for_requests(sent + 1));
  EXPECT_EQ(status(), "Generating social posts…");
  // The reply brings both teasers, but just the one asked for is taken; "New in" must not replace
  // the LinkedIn text.
  provider.answer_text(R"({"linkedin": "New in", "twitter": "New x"})");
  ASSERT_TRUE(wait_until_ended());

  // Both editors are open because the teasers now hold an unsaved edit, so index 1 is the X card.
  EXPECT_EQ(app.value(".social-card-edit", 0), "Old in");
  EXPECT_EQ(app.value(".social-card-edit", 1), "New x");
  EXPECT_EQ(read(sidecar), R"({"linkedin": "Old in", "twitter": "Old x"})") << "not yet saved";
  app.click(".btn-save-teasers");
  // Each pair is searched for separately, so the order of the two in the saved file does not
  // matter.
  EXPECT_NE(read(sidecar).find("\"twitter\": \"New x\""), std::string::npos) << read(sidecar);
  EXPECT_NE(read(sidecar).find("\"linkedin\": \"Old in\""), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::test
