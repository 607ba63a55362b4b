#pragma once

// Every prompt the program sends, and the three generate operations built on them. The
// language argument selects French only when it is exactly "fr"; anything else, "FR" and
// "" included, selects English. Inserted values go in verbatim.

#include <string>
#include <string_view>

#include "api/llm_client.h"
#include "core/error.h"
#include "core/task.h"
#include "state/model.h"

namespace quillmoor {

struct Prompts {
  std::string system;
  std::string user;

  bool operator==(const Prompts&) const = default;
};

Prompts blog_post_prompts(std::string_view system_prompt, std::string_view title,
                          std::string_view summary, std::string_view lang);
Prompts social_posts_prompts(std::string_view title, std::string_view summary, std::string_view url,
                             std::string_view lang);
Prompts linkedin_post_prompts(std::string_view topic, std::string_view angle,
                              std::string_view lang);
// Asks for a faithful translation of the whole post file `text` into `lang`.
Prompts translation_prompts(std::string_view system_prompt, std::string_view text,
                            std::string_view lang);

// The Markdown body of a new blog post, as the model wrote it.
Task<RequestResult<std::string>> generate_blog_post(LlmConnection connection,
                                                    std::string system_prompt, std::string title,
                                                    std::string summary, std::string lang);

// The two teasers for a new post. Fails with the client's errors, or with
// "Failed to parse social posts JSON from LLM response" when the reply is not usable.
Task<RequestResult<SocialPosts>> generate_social_posts(LlmConnection connection, std::string title,
                                                       std::string summary, std::string url,
                                                       std::string lang);

// A company-page LinkedIn post, as the model wrote it.
Task<RequestResult<std::string>> generate_linkedin_post(LlmConnection connection, std::string topic,
                                                        std::string angle, std::string lang);

// The translated post file, as the model wrote it, without a ``` fence around it.
Task<RequestResult<std::string>> translate_post(LlmConnection connection, std::string system_prompt,
                                                std::string text, std::string lang);

// The text inside a reply that the model fenced as a code block: the trimmed reply without
// its opening fence line (```, or ``` and a language) and its closing ```, when it has
// both; otherwise the whole trimmed reply.
std::string_view strip_code_fence(std::string_view reply);

// The JSON text inside a teaser reply: the trimmed reply without a surrounding ```json
// (or bare ```) fence when it has both fences, otherwise the whole trimmed reply.
std::string_view extract_social_json(std::string_view reply);

// Reads a JSON object with string members `linkedin` and `twitter`, each exactly once;
// other members are ignored. Only JSON white space may surround the object.
Result<SocialPosts> parse_social_posts(std::string_view json);

}  // namespace quillmoor
