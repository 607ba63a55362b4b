// A small program on the window host, for the end-to-end harness's own tests: a
// counter button, an input and a text area echoed back, a copy button (it copies what
// was typed last) and a folder picker, all driven through the bridge the app uses.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/gtk_host.h"

namespace quillmoor::test {
std::span<const quillmoor::EmbeddedFile> test_page_files();
}

int main(int argc, char** argv) {
  using namespace quillmoor;
  using nlohmann::json;

  const auto command_line = parse_command_line(argc, argv);
  if (!command_line) {
    std::fprintf(stderr, "%s\n", usage_line(argv[0]).c_str());
    return 2;
  }
  auto created = GtkHost::create({.automation = command_line->automation,
                                  .page_files = to_page_files(test::test_page_files())});
  if (!created) {
    std::fprintf(stderr, "%s (%s)\n", created.error().text.c_str(), created.error().cause.c_str());
    return 1;
  }
  GtkHost& host = **created;

  int clicks = 0;
  std::string typed;
  const auto show = [&](const char* id, const std::string& text) {
    host.send_to_page(json{{"text", {{id, text}}}}.dump());
  };
  host.on_page_message = [&](std::string_view text) {
    const auto message = json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("type", "") != "event") return;
    const auto node = message.value("node", "");
    if (node == "count") {
      show("count-label", "Clicked " + std::to_string(++clicks));
    } else if (node == "field" || node == "note") {
      typed = message.value("value", "");
      show("echo", typed);
    } else if (node == "copy") {
      host.copy_text(typed);
    } else if (node == "pick") {
      host.pick_folder("Select blog project folder", [&](std::optional<std::string> folder) {
        show("picked", folder ? *folder : "(cancelled)");
      });
    }
  };
  host.run();
  return 0;
}
