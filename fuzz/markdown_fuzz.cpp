// The Markdown preview over arbitrary post files, rendered at every keystroke. It renders
// the body the post reader finds, the HTML of UTF-8 text (all the preview ever
// gets: post files and the editor's text) is UTF-8, and no input crashes the renderer or
// keeps it busy past libFuzzer's time limit.

#include <string>

#include "fuzz_support.h"
#include "screens/markdown.h"
#include "state/site/front_matter.h"
#include "state/text/text.h"

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw = fuzz::as_text(data, size);
  const std::string_view body = split_front_matter(raw).second;
  const std::string html = render_markdown(raw);
  fuzz::check_equal(html, markdown_to_html(body), "rendering a post renders its body");
  if (is_valid_utf8(raw) && !is_valid_utf8(html))
    fuzz::property_failed("the preview's HTML of UTF-8 text is UTF-8", html);
  return 0;
}
