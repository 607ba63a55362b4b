#pragma once

// The parts of a social post's card that show what its readers will see: the length as the
// network counts it, and where LinkedIn folds the text behind "…see more".

#include <fmt/format.h>

#include <string>

#include "state/text/social_length.h"
#include "ui/view.h"

namespace quillmoor {

// "{n} / {limit}", red and saying so when over the limit.
inline Element char_counter(int length, int limit) {
  const bool over = length > limit;
  return el(over ? "small.char-count.over" : "small.char-count",
            over ? fmt::format("{} / {} — too long", length, limit)
                 : fmt::format("{} / {}", length, limit));
}

inline Element linkedin_counter(const std::string& text) {
  return char_counter(linkedin_length(text), kLinkedInLimit);
}

inline Element x_counter(const std::string& text) {
  return char_counter(x_weighted_length(text), kXLimit);
}

// The body of a LinkedIn card: what shows before "…see more" as it is, the rest dimmed
// below a thin rule (the stylesheet draws the rule and its label). The text content is the
// whole post either way.
inline Element linkedin_card_body(const std::string& text) {
  const std::size_t fold = linkedin_fold(text);
  if (fold >= text.size()) return p(".social-card-body", text);
  return el("p.social-card-body",
            {quillmoor::text(text.substr(0, fold)), span(".social-fold", text.substr(fold))});
}

}  // namespace quillmoor
