/*
 * Turns post details into a system and user prompt pair, sends the pair with a single chat call
 * and hands back the reply. The prompt builders and reply parsers are plain functions; the four
 * coroutines at the end join them to the network. Blog and LinkedIn replies pass through
 * untouched, a translation loses its surrounding fence, and teasers are unwrapped and then parsed
 * as JSON. A failed chat call skips those last steps.
 */
#include "api/prompts.h"

#include <fmt/format.h>

#include <utility>

#include "api/llm_client.h"
#include "state/text/json_fields.h"
#include "state/text/text.h"

namespace quillmoor {

namespace {

constexpr std::string_view k_social_parse_failed =
    "Failed to parse social posts JSON from LLM response";
constexpr std::string_view k_fence = "```";

// The one language test behind the three wordings below, so the system instruction and the
// translation target can't disagree.
bool french(std::string_view lang) {
  return lang == "fr";
}

// Like the two helpers after it, returns a view of a string literal, which stays valid for the
// whole run.
std::string_view full_instruction(std::string_view lang) {
  return french(lang) ? "Write entirely in French." : "Write entirely in English.";
}

std::string_view short_instruction(std::string_view lang) {
  return french(lang) ? "Write in French." : "Write in English.";
}

std::string_view language_name(std::string_view lang) {
  return french(lang) ? "French" : "English";
}

// The project's own system prompt, followed by the language of the answer.
std::string project_system(std::string_view system_prompt, std::string_view lang) {
  // The prompt is joined with one space even when it is empty: "" and "en" give " Write entirely
  // in English."
  return fmt::format("{} {}", system_prompt, full_instruction(lang));
}

}  // namespace

Prompts blog_post_prompts(std::string_view system_prompt, std::string_view title,
                          std::string_view summary, std::string_view lang) {
  // Values are format arguments, not part of the format string, so a title such as "Using {} in
  // C++" keeps its braces.
  return {
      .system = project_system(system_prompt, lang),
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
  // Doubled braces in the user prompt come out as single ones, giving {"linkedin": "...",
  // "twitter": "..."}. These member names must match the ones parse_social_posts requires.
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

Prompts translation_prompts(std::string_view system_prompt, std::string_view text,
                            std::string_view lang) {
  // The language is named twice: "fr" puts "Write entirely in French." in the system prompt and
  // "into French" in the user prompt. The file's text comes last, after a blank line, so the
  // instructions stay apart from it.
  return {
      .system = project_system(system_prompt, lang),
      .user = fmt::format(
          "Translate this blog post file into {}. Keep the translation faithful: keep the "
          "Markdown structure, links, code and front matter keys as they are, and translate the "
          "values of title and description. Reply with ONLY the whole translated file, front "
          "matter included (no markdown fences, no extra text).\n\n{}",
          language_name(lang), text),
  };
}

// The result is a view into the reply, so the reply must outlive it. For "```md\nHi\n```" the
// first line is dropped, the closing fence cut and the line break trimmed, leaving "Hi".
std::string_view strip_code_fence(std::string_view reply) {
  const std::string_view trimmed = trim_unicode_space(reply);
  if (!trimmed.starts_with(k_fence)) return trimmed;
  const size_t first_line_end = trimmed.find('\n');
  // A fenced reply on a single line has no opening line to drop, so it comes back with its fences.
  if (first_line_end == std::string_view::npos) return trimmed;
  std::string_view inner = trimmed.substr(first_line_end + 1);
  if (!inner.ends_with(k_fence)) return trimmed;
  inner.remove_suffix(k_fence.size());
  return trim_unicode_space(inner);
}

std::string_view extract_social_json(std::string_view reply) {
  const std::string_view trimmed = trim_unicode_space(reply);
  std::string_view candidate;
  // Tested before the bare fence, which also matches here and would leave "json" in front of the
  // object. The 7 is the length of "```json"; no line break is needed after it.
  if (trimmed.starts_with("```json")) {
    candidate = trimmed.substr(7);
  } else if (trimmed.starts_with(k_fence)) {
    candidate = trimmed.substr(k_fence.size());
  } else {
    return trimmed;
  }
  // Looks only at what follows the opening fence, so a lone "```" isn't counted as both fences.
  // White space left around the object is allowed by the parser.
  if (!candidate.ends_with(k_fence)) return trimmed;
  return candidate.substr(0, candidate.size() - k_fence.size());
}

Result<SocialPosts> parse_social_posts(std::string_view text) {
  // The parser would skip a byte order mark; here nothing may precede the object.
  if (text.starts_with("\xEF\xBB\xBF"))
    return fail(std::string(k_social_parse_failed), "byte order mark before the object");
  // A model that repeats a teaser has not given one answer.
  auto posts = read_social_posts(text, DuplicateKeys::Reject);
  // The user sees the fixed text, while the reader's own reason goes into the cause.
  if (!posts) return fail(std::string(k_social_parse_failed), posts.error().text);
  return posts;
}

// Parameters are strings by value because the task is lazy: the body first runs when awaited, when
// views of the caller's text might already dangle.
Task<RequestResult<std::string>> generate_blog_post(LlmConnection connection,
                                                    std::string system_prompt, std::string title,
                                                    std::string summary, std::string lang) {
  auto prompts = blog_post_prompts(system_prompt, title, summary, lang);
  co_return co_await chat(std::move(connection), std::move(prompts.system),
                          std::move(prompts.user));
}

Task<RequestResult<SocialPosts>> generate_social_posts(LlmConnection connection, std::string title,
                                                       std::string summary, std::string url,
                                                       std::string lang) {
  auto prompts = social_posts_prompts(title, summary, url, lang);
  const RequestResult<std::string> reply =
      co_await chat(std::move(connection), std::move(prompts.system), std::move(prompts.user));
  // The client's error is passed on as it is, keeping its failure kind.
  if (!reply) co_return std::unexpected(reply.error());
  // The extracted view points into the local reply, which lives until parsing is done.
  co_return parse_social_posts(extract_social_json(*reply));
}

Task<RequestResult<std::string>> translate_post(LlmConnection connection, std::string system_prompt,
                                                std::string text, std::string lang) {
  auto prompts = translation_prompts(system_prompt, text, lang);
  const RequestResult<std::string> reply =
      co_await chat(std::move(connection), std::move(prompts.system), std::move(prompts.user));
  if (!reply) co_return std::unexpected(reply.error());
  // Copied into a new string because the view points into the reply, which is destroyed when the
  // coroutine ends.
  co_return std::string(strip_code_fence(*reply));
}

Task<RequestResult<std::string>> generate_linkedin_post(LlmConnection connection, std::string topic,
                                                        std::string angle, std::string lang) {
  auto prompts = linkedin_post_prompts(topic, angle, lang);
  co_return co_await chat(std::move(connection), std::move(prompts.system),
                          std::move(prompts.user));
}

}  // namespace quillmoor
