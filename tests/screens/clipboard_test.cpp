#include "screens/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {
namespace {

TEST(EscapeTemplateLiteral, EscapesWhatATemplateLiteralInterprets) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"plain text, é and 𝕏", "plain text, é and 𝕏"},
      {"a\\b", "a\\\\b"},
      {"`code`", "\\`code\\`"},
      {"${x}", "\\${x}"},
      {"$ {x} and $", "$ {x} and $"},
      {"\\${x}", "\\\\\\${x}"},
      {"\\`", "\\\\\\`"},
      {"$${", "$\\${"},
      {"line one\nline two", "line one\nline two"},
      {"crlf\r\n", "crlf\\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(escape_template_literal(c.text), c.escaped);
  }
}

class RecordingHost : public Host {
 public:
  std::vector<std::string> scripts;
  void post(std::function<void()>) override {}
  void send_to_page(std::string) override {}
  void run_script(std::string script) override { scripts.push_back(std::move(script)); }
  Cancel eval_bool(std::string, std::function<void(std::optional<bool>)>) override { return {}; }
  Cancel pick_folder(std::string, std::function<void(std::optional<std::string>)>) override {
    return {};
  }
};

TEST(CopyToClipboard, WritesTheTextAsATemplateLiteral) {
  RecordingHost host;
  copy_to_clipboard(host, "a `b` \\ ${c}");
  ASSERT_EQ(host.scripts.size(), 1u);
  EXPECT_EQ(host.scripts[0], "navigator.clipboard.writeText(`a \\`b\\` \\\\ \\${c}`)");
}

}  // namespace
}  // namespace quillmoor
