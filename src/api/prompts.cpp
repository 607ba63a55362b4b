#include "api/prompts.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "api/llm_client.h"

namespace quillmoor {

namespace {

constexpr std::string_view k_social_parse_failed =
    "Failed to parse social posts JSON from LLM response";
constexpr std::string_view k_fence = "```";

bool french(std::string_view lang) {
  return lang == "fr";
}

std::string_view full_instruction(std::string_view lang) {
  return french(lang) ? "Write entirely in French." : "Write entirely in English.";
}

std::string_view short_instruction(std::string_view lang) {
  return french(lang) ? "Write in French." : "Write in English.";
}

int32_t length_of(std::string_view text) {
  return static_cast<int32_t>(text.size());
}

// Trims characters with the Unicode White_Space property from both ends.
std::string_view trim_unicode_space(std::string_view text) {
  const char* bytes = text.data();
  int32_t start = 0;
  while (start < length_of(text)) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length_of(text), c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length_of(text);
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

using nlohmann::json;

// Reads the teaser object straight from the parser's events, without building a tree:
// that is where a duplicated member can still be seen.
class SocialPostsReader final : public nlohmann::json_sax<json> {
 public:
  std::optional<std::string> linkedin;
  std::optional<std::string> twitter;
  std::string problem;

  bool null() override { return other_value("null"); }
  bool boolean(bool) override { return other_value("a boolean"); }
  bool number_integer(number_integer_t) override { return other_value("a number"); }
  bool number_unsigned(number_unsigned_t) override { return other_value("a number"); }
  bool number_float(number_float_t, const string_t&) override { return other_value("a number"); }
  bool binary(binary_t&) override { return other_value("binary data"); }

  bool string(string_t& value) override {
    if (m_depth == 0) return other_value("a string");
    if (m_depth == 1 && m_target) *std::exchange(m_target, nullptr) = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override {
    if (m_depth > 0 && !other_value("an object")) return false;
    ++m_depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!other_value("an array")) return false;
    ++m_depth;
    return true;
  }
  bool end_object() override {
    --m_depth;
    return true;
  }
  bool end_array() override {
    --m_depth;
    return true;
  }

  bool key(string_t& name) override {
    if (m_depth != 1) return true;
    if (name == "linkedin") return expect(linkedin, "linkedin");
    if (name == "twitter") return expect(twitter, "twitter");
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (problem.empty()) problem = error.what();
    return false;
  }

 private:
  bool reject(std::string text) {
    problem = std::move(text);
    return false;
  }

  bool expect(std::optional<std::string>& field, std::string_view name) {
    if (field) return reject(fmt::format("duplicate member `{}`", name));
    field.emplace();
    m_target = &*field;
    m_target_name = name;
    return true;
  }

  // A value that is not a string where a teaser belongs, or anything but an object at the top.
  bool other_value(std::string_view found) {
    if (m_depth == 0) return reject(fmt::format("expected a JSON object, found {}", found));
    if (m_depth == 1 && m_target) {
      m_target = nullptr;
      return reject(fmt::format("member `{}` is {}, not a string", m_target_name, found));
    }
    return true;
  }

  int m_depth = 0;
  std::string* m_target = nullptr;
  std::string_view m_target_name;
};

}  // namespace

Prompts blog_post_prompts(std::string_view system_prompt, std::string_view title,
                          std::string_view summary, std::string_view lang) {
  return {
      .system = fmt::format("{} {}", system_prompt, full_instruction(lang)),
      .user = fmt::format(
          "Write a blog post with this title: \"{}\"\nSummary / angle: {}\n\n"
          "Output ONLY the markdown body (no frontmatter). Start directly with the first "
          "paragraph. Structure: intro, 3-4 sections with ## headings, a conclusion. Aim for "
          "~600-800 words.",
          title, summary),
  };
}

Prompts social_posts_prompts(std::string_view title, std::string_view summary, std::string_view url,
                             std::string_view lang) {
  return {
      .system = fmt::format(
          "You generate social media posts to promote blog articles. {} Be concise, engaging, "
          "and professional. Do NOT use hashtags excessively — max 3 for LinkedIn, max 2 for "
          "Twitter/X.",
          short_instruction(lang)),
      .user = fmt::format(
          "Generate social media teasers for this blog post:\nTitle: \"{}\"\nSummary: {}\n"
          "URL: {}\n\nReply with ONLY a JSON object (no markdown fences, no extra text):\n"
          "{{\"linkedin\": \"...\", \"twitter\": \"...\"}}\n\n"
          "LinkedIn: 2-3 sentences, professional tone, include the URL at the end.\n"
          "Twitter/X: max 250 chars (leave room for the URL), punchy, include the URL.",
          title, summary, url),
  };
}

Prompts linkedin_post_prompts(std::string_view topic, std::string_view angle,
                              std::string_view lang) {
  return {
      .system = fmt::format(
          "You write LinkedIn posts for a company page promoting Korvane's products. {} "
          "Professional but engaging tone, concrete value proposition, no corporate fluff. "
          "Max 3 hashtags. 4-8 short paragraphs/lines, easy to skim.",
          full_instruction(lang)),
      .user = fmt::format(
          "Write a LinkedIn post about: \"{}\"\nAngle / key points: {}\n\n"
          "Output ONLY the post text, ready to publish (no markdown headers, no frontmatter).",
          topic, angle),
  };
}

std::string_view extract_social_json(std::string_view reply) {
  const std::string_view trimmed = trim_unicode_space(reply);
  std::string_view candidate;
  if (trimmed.starts_with("```json")) {
    candidate = trimmed.substr(7);
  } else if (trimmed.starts_with(k_fence)) {
    candidate = trimmed.substr(k_fence.size());
  } else {
    return trimmed;
  }
  if (!candidate.ends_with(k_fence)) return trimmed;
  return candidate.substr(0, candidate.size() - k_fence.size());
}

Result<SocialPosts> parse_social_posts(std::string_view text) {
  // The parser would skip a byte order mark; here nothing may precede the object.
  if (text.starts_with("\xEF\xBB\xBF"))
    return fail(std::string(k_social_parse_failed), "byte order mark before the object");
  SocialPostsReader reader;
  bool parsed = false;
  try {
    parsed = json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const json::exception& error) {
    return fail(std::string(k_social_parse_failed), error.what());
  }
  if (!parsed) return fail(std::string(k_social_parse_failed), reader.problem);
  if (!reader.linkedin)
    return fail(std::string(k_social_parse_failed), "missing member `linkedin`");
  if (!reader.twitter) return fail(std::string(k_social_parse_failed), "missing member `twitter`");
  return SocialPosts{.linkedin = std::move(*reader.linkedin),
                     .twitter = std::move(*reader.twitter)};
}

Task<Result<std::string>> generate_blog_post(LlmConnection connection, std::string system_prompt,
                                             std::string title, std::string summary,
                                             std::string lang) {
  auto prompts = blog_post_prompts(system_prompt, title, summary, lang);
  co_return co_await chat(std::move(connection), std::move(prompts.system),
                          std::move(prompts.user));
}

Task<Result<SocialPosts>> generate_social_posts(LlmConnection connection, std::string title,
                                                std::string summary, std::string url,
                                                std::string lang) {
  auto prompts = social_posts_prompts(title, summary, url, lang);
  const Result<std::string> reply =
      co_await chat(std::move(connection), std::move(prompts.system), std::move(prompts.user));
  if (!reply) co_return std::unexpected(reply.error());
  co_return parse_social_posts(extract_social_json(*reply));
}

Task<Result<std::string>> generate_linkedin_post(LlmConnection connection, std::string topic,
                                                 std::string angle, std::string lang) {
  auto prompts = linkedin_post_prompts(topic, angle, lang);
  co_return co_await chat(std::move(connection), std::move(prompts.system),
                          std::move(prompts.user));
}

}  // namespace quillmoor
