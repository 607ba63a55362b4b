#include <gtest/gtest.h>

#include <random>

#include "ui/protocol.h"

namespace quillmoor {
namespace {

TEST(DecodePageMessage, ReadsTheThreeKindsOfMessage) {
  EXPECT_EQ(decode_page_message(R"({"type":"ready"})"), PageMessage::ready());
  EXPECT_EQ(decode_page_message(R"({"type":"painted"})"), PageMessage::painted());
  EXPECT_EQ(decode_page_message(R"({"type":"event","node":12,"event":"click"})"),
            PageMessage::click(12));
  EXPECT_EQ(decode_page_message(
                R"({"type":"event","node":3,"event":"input","value":"Été \"x\"","seq":4})"),
            PageMessage::input(3, "Été \"x\"", 4));
  // What the page sends is what the runtime reads.
  auto m = PageMessage::input(7, "a\nb", 9);
  EXPECT_EQ(decode_page_message(encode_page_message(m)), m);
}

TEST(DecodePageMessage, RejectsAnythingMalformed) {
  const char* junk[] = {
      "",
      "null",
      "[]",
      "\"ready\"",
      "{",
      R"({"type":"ready"} trailing)",
      R"({"type":"READY"})",
      R"({"type":1})",
      R"({"kind":"ready"})",
      R"({"type":"event"})",
      R"({"type":"event","node":1})",
      R"({"type":"event","node":"1","event":"click"})",
      R"({"type":"event","node":-1,"event":"click"})",
      R"({"type":"event","node":0,"event":"click"})",
      R"({"type":"event","node":1.5,"event":"click"})",
      R"({"type":"event","node":1e300,"event":"click"})",
      R"({"type":"event","node":99999999999999999999999,"event":"click"})",
      R"({"type":"event","node":1,"event":"keydown"})",
      R"({"type":"event","node":1,"event":"input"})",
      R"({"type":"event","node":1,"event":"input","value":5})",
      R"({"type":"event","node":1,"event":"input","value":"x","seq":-2})",
      R"({"type":"event","node":1,"event":"input","value":"x","seq":"2"})",
  };
  for (const char* text : junk) EXPECT_EQ(decode_page_message(text), std::nullopt) << text;
}

TEST(DecodePageMessage, SurvivesRandomBytes) {
  std::mt19937 rng(1234);
  const std::string seed = R"({"type":"event","node":1,"event":"input","value":"x","seq":2})";
  for (int i = 0; i < 20000; ++i) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) text[rng() % text.size()] = static_cast<char>(rng() % 256);
    (void)decode_page_message(text);  // must neither throw nor crash
  }
}

TEST(Batch, EncodesAndDecodesEveryPatch) {
  std::vector<Patch> batch = {
      Patch::reset(),
      Patch::element(1, "div"),
      Patch::text_node(2, "a \"quoted\" <text>"),
      Patch::insert(0, 1, 0),
      Patch::insert(1, 2, 5),
      Patch::remove(3),
      Patch::attr(1, "class", "post-item selected"),
      Patch::unattr(1, "title"),
      Patch::value(4, "typed", 7),
      Patch::disabled(4, true),
      Patch::set_text(2, "new"),
      Patch::html(1, "<p>x</p>"),
      Patch::listen(1, "click", true),
      Patch::unlisten(1, "input"),
  };
  EXPECT_EQ(decode_batch(encode_batch(batch)), batch);
}

TEST(Batch, TextThatIsNotUtf8IsSentWithReplacementCharacters) {
  auto text = encode_batch({Patch::text_node(1, "ok \xff\xfe end")});
  auto back = decode_batch(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)[0].text, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace quillmoor
