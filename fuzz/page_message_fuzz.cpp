// The messages the page sends to the runtime. Each line of the input is one message. A
// message the decoder accepts encodes back to itself; and the whole sequence, delivered to
// a running view tree on the headless host, never breaks the runtime or reaches a handler
// the tree does not hold, whatever nodes the messages name.

#include <optional>
#include <string>

#include "fuzz_support.h"
#include "ui/headless_host.h"
#include "ui/protocol.h"
#include "ui/view.h"

namespace {

using namespace quillmoor;

// What the handlers of the tree received, so that the tree can be checked against it.
struct Received {
  std::optional<std::string> typed;
  int clicks = 0;
};
Received g_received;

Element Rows(Scope& cx, int count) {
  auto selected = cx.cell(-1);
  std::vector<Element> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(div(i == selected.get() ? ".row.selected" : ".row",
                       {span(".label", std::to_string(i)),
                        button(".remove", "x").on_click_stop([] { ++g_received.clicks; })})
                       .key(std::to_string(i))
                       .on_click([=] { selected.set(i); }));
  }
  return div(".rows", std::move(rows));
}

Element Demo(Scope& cx) {
  auto typed = cx.cell("");
  auto count = cx.cell(2);
  const std::string& text = typed.get();
  return div(".root", {
      el("input.field").value(text).on_input([=](const std::string& value) {
        g_received.typed = value;
        typed.set(value);
      }),
      el("textarea.editor").value(text).on_input([=](const std::string& value) {
        g_received.typed = value;
        typed.set(value);
      }),
      button(".more", std::to_string(count.get())).on_click([=] {
        ++g_received.clicks;
        count.set((count.peek() + 1) % 5);
      }),
      count.get() % 2 == 0 ? view(Rows, count.get()) : nothing(),
      p(".echo", text),
      div(".preview").html(text),
      button(".off", "off").disabled(true),
  });
}

void check_round_trip(std::string_view line) {
  const auto message = decode_page_message(line);
  if (!message) return;
  const std::string encoded = encode_page_message(*message);
  const auto again = decode_page_message(encoded);
  if (!again || !(*again == *message))
    fuzz::property_failed("a decoded message encodes back to itself", encoded, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::as_text(data, size);
  g_received = {};
  HeadlessHost host;
  Runtime runtime(host);
  runtime.mount(Demo);
  host.run_until_idle();

  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    check_round_trip(line);
    host.on_page_message(line);
    host.run_until_idle();
    fuzz::check_equal(host.text(".echo"), g_received.typed.value_or(""),
                      "the tree shows what the input handlers received");
  }
  return 0;
}
