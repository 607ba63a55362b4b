// The teaser reply reader: extract_social_json and the strict parse_social_posts. Any reply
// that parses agrees with a plain JSON reading of it; and whatever teasers a model may
// write, the object nlohmann makes of them (compact, indented or ASCII-escaped, bare or in
// a fence, with white space around) parses back to the same two texts.

#include <nlohmann/json.hpp>
#include <string>

#include "api/prompts.h"
#include "fuzz_support.h"
#include "state/text/text.h"

namespace {

using namespace quillmoor;
using nlohmann::json;

void check_agrees_with_json(std::string_view reply) {
  const std::string_view text = extract_social_json(reply);
  fuzz::check(reply.find(text) != std::string_view::npos, "the JSON text is part of the reply");
  const auto posts = parse_social_posts(text);
  if (!posts) {
    fuzz::check_equal(posts.error().text, "Failed to parse social posts JSON from LLM response",
                      "the one teaser error");
    return;
  }
  json object;
  try {
    object = json::parse(text);
  } catch (const json::exception& e) {
    fuzz::property_failed("accepted teasers are JSON", e.what());
  }
  fuzz::check(object.is_object(), "accepted teasers are an object");
  fuzz::check_equal(posts->linkedin, object.at("linkedin").get<std::string>(), "linkedin text");
  fuzz::check_equal(posts->twitter, object.at("twitter").get<std::string>(), "twitter text");
}

void check_reads_back(const std::string& linkedin, const std::string& twitter) {
  json object = json::object();
  object["linkedin"] = linkedin;
  object["twitter"] = twitter;
  const std::string dumps[] = {object.dump(), object.dump(2), object.dump(-1, ' ', true)};
  for (const std::string& dumped : dumps) {
    for (const std::string& reply :
         {dumped, "  \n" + dumped + "\n", "```json\n" + dumped + "\n```",
          "```\n" + dumped + "\n```\n", "\u2003```json" + dumped + "```\u00a0"}) {
      const auto posts = parse_social_posts(extract_social_json(reply));
      if (!posts) fuzz::property_failed("dumped teasers parse", reply, posts.error().cause);
      fuzz::check_equal(posts->linkedin, linkedin, "the linkedin text reads back");
      fuzz::check_equal(posts->twitter, twitter, "the twitter text reads back");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  check_agrees_with_json(input);
  if (is_valid_utf8(input)) {
    const size_t half = input.size() / 2;
    std::string linkedin(input.substr(0, half));
    // Cutting a character in two would make the first text invalid; keep whole ones.
    while (!is_valid_utf8(linkedin)) linkedin.pop_back();
    check_reads_back(linkedin, std::string(input.substr(linkedin.size())));
  }
  return 0;
}
