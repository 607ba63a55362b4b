/*
 * Checks the JSON text that passes between the page and the program, in both directions. Messages
 * from the page are decoded from literal text, and some are also encoded and read back. Batches of
 * patches are compared with their exact wire text and then decoded again. Malformed input of
 * either kind must decode to nothing, not to a partial result.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/protocol.h"

namespace quillmoor::test {
namespace {

TEST(DecodePageMessage, ReadsEveryKindOfMessage) {
  EXPECT_EQ(decode_page_message(R"({"type":"ready"})"), PageMessage::ready());
  EXPECT_EQ(decode_page_message(R"({"type":"painted"})"), PageMessage::painted());
  EXPECT_EQ(decode_page_message(R"({"type":"event","node":12,"event":"click"})"),
            PageMessage::click(12));
  // The escaped quotes must be undone and the accented letters kept, and the sequence number 4
  // must arrive together with the text.
  EXPECT_EQ(decode_page_message(
                R"({"type":"event","node":3,"event":"input","value":"Été \"x\"","seq":4})"),
            PageMessage::input(3, "Été \"x\"", 4));
  EXPECT_EQ(decode_page_message(R"({"type":"key","key":"Ctrl+S"})"), PageMessage::key("Ctrl+S"));
  EXPECT_EQ(decode_page_message(R"({"type":"event","node":5,"event":"key","value":"ArrowDown"})"),
            PageMessage::element_key(5, "ArrowDown"));
  // The scroll text reaches the message as it was sent; the decoder does not split it into its
  // parts.
  EXPECT_EQ(decode_page_message(
                R"({"type":"event","node":6,"event":"scroll","value":"120 800 queue:81.5"})"),
            PageMessage::scroll(6, "120 800 queue:81.5"));
  // What the page sends is what the runtime reads.
  for (const auto& m : {PageMessage::input(7, "a\nb", 9), PageMessage::key("Ctrl+Shift+F"),
                        PageMessage::element_key(2, "Escape"), PageMessage::scroll(4, "0 0")})
    EXPECT_EQ(decode_page_message(encode_page_message(m)), m);
}

TEST(DecodePageMessage, RejectsAnythingMalformed) {
  // The entries go from text that is not a single JSON object, through a wrong or absent type, to
  // fields of the wrong kind or range. A node must be a whole number of at least 1, so 0, -1, 1.5
  // and 1e300 all fail; the huge ones matter because converting a floating-point number that does
  // not fit an integer type is undefined. Key names have a length limit: the 12 characters of
  // "Ctrl+Shift+F" pass above, while the 38 of the long "ArrowDown" text do not.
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
      R"({"type":"event","node":1,"event":"key"})",
      R"({"type":"event","node":1,"event":"key","value":""})",
      R"({"type":"event","node":1,"event":"key","value":3})",
      R"({"type":"event","node":1,"event":"key","value":"ArrowDown and far too long to be a key"})",
      R"({"type":"event","node":1,"event":"scroll"})",
      R"({"type":"event","node":1,"event":"scroll","value":12})",
      R"({"type":"key"})",
      R"({"type":"key","key":""})",
      R"({"type":"key","key":["Ctrl+S"]})",
      R"({"type":"key","key":"Ctrl+Shift+Alt+this is far too long to be a key"})",
  };
  for (const char* text : junk) EXPECT_EQ(decode_page_message(text), std::nullopt) << text;
}

TEST(Batch, EachPatchHasItsWireFormAndReadsBack) {
  struct Case {
    Patch patch;
    std::string_view wire;
  };
  // A patch is an array with its operation first and then its fields in the order of the struct.
  // Text inside is escaped as JSON only, so angle brackets stay as they are.
  const Case cases[] = {
      {patch::Reset{}, R"(["reset"])"},
      {patch::CreateElement{1, "div"}, R"(["element",1,"div"])"},
      {patch::CreateText{2, "a \"quoted\" <text>"}, R"(["text",2,"a \"quoted\" <text>"])"},
      {patch::Insert{0, 1, 0}, R"(["insert",0,1,0])"},
      {patch::Insert{1, 2, 5}, R"(["insert",1,2,5])"},
      {patch::Remove{3}, R"(["remove",3])"},
      {patch::SetAttr{1, "class", "post-item selected"},
       R"(["attr",1,"class","post-item selected"])"},
      {patch::RemoveAttr{1, "title"}, R"(["unattr",1,"title"])"},
      {patch::SetValue{4, "typed", 7}, R"(["value",4,"typed",7])"},
      {patch::SetDisabled{4, true}, R"(["disabled",4,true])"},
      {patch::SetText{2, "new"}, R"(["set_text",2,"new"])"},
      {patch::SetHtml{1, "<p>x</p>"}, R"(["html",1,"<p>x</p>"])"},
      {patch::SpliceHtml{1, 2, 1, {"<p>a</p>\n", "<hr />"}},
       R"(["html_blocks",1,2,1,["<p>a</p>\n","<hr />"]])"},
      {patch::Listen{1, PageEvent::Click, true}, R"(["listen",1,"click",true])"},
      {patch::Listen{6, PageEvent::Input, false}, R"(["listen",6,"input",false])"},
      {patch::Unlisten{1, PageEvent::Input}, R"(["unlisten",1,"input"])"},
      {patch::Listen{3, PageEvent::Key, false}, R"(["listen",3,"key",false])"},
      {patch::Focus{8}, R"(["focus",8])"},
      {patch::Reveal{9}, R"(["reveal",9])"},
      {patch::SetBodyClass{"dark"}, R"(["body_class","dark"])"},
      {patch::SetBodyClass{""}, R"(["body_class",""])"},
  };
  std::vector<Patch> all;
  std::string wire = "[";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wire));
    const std::string one = "[" + std::string(c.wire) + "]";
    // Each patch is checked alone in both directions, so that a failure points at one kind.
    EXPECT_EQ(encode_batch({c.patch}), one);
    EXPECT_EQ(decode_batch(one), std::vector<Patch>{c.patch});
    all.push_back(c.patch);
    // The text starts as a lone bracket, so a size above 1 means that a patch came before and a
    // comma is due.
    wire += (wire.size() > 1 ? "," : "") + std::string(c.wire);
  }
  // Encoding all the patches at once checks the separators and the order, which the batches of one
  // cannot show.
  EXPECT_EQ(encode_batch(all), wire + "]");
}

// One bad patch voids the whole batch: the last entry starts with a valid reset, and still nothing
// comes back. Id 0 is refused for a node that is created, inserted or focused, although the test
// above accepts it as the parent of an insert.
TEST(Batch, RejectsABatchWithAnyMalformedPatch) {
  const char* junk[] = {
      R"({"reset":1})",
      R"([["bogus"]])",
      R"([[]])",
      R"([[1]])",
      R"([["element",0,"div"]])",
      R"([["element",1]])",
      R"([["insert",1,0,0]])",
      R"([["attr",1,"class"]])",
      R"([["value",1,"x",-1]])",
      R"([["disabled",1,"yes"]])",
      R"([["listen",1,"keydown",true]])",
      R"([["unlisten",1,5]])",
      R"([["body_class"]])",
      R"([["focus",0]])",
      R"([["reveal"]])",
      R"([["reset"],["remove",-3]])",
  };
  for (const char* text : junk) EXPECT_EQ(decode_batch(text), std::nullopt) << text;
}

// The bytes FF and FE occur nowhere in valid UTF-8, and JSON text must be valid. Each of them
// becomes its own U+FFFD, which is the three bytes EF BF BD, so two bad bytes give two
// replacements and the text around them stays.
TEST(Batch, TextThatIsNotUtf8IsSentWithReplacementCharacters) {
  auto text = encode_batch({patch::CreateText{1, "ok \xff\xfe end"}});
  auto back = decode_batch(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<patch::CreateText>((*back)[0]).text, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace quillmoor::test
