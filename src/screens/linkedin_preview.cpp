#include <string>

#include "screens/clipboard.h"
#include "screens/drafts.h"
#include "screens/linkedin_panels.h"
#include "screens/project_actions.h"
#include "screens/social_card.h"
#include "screens/widgets.h"
#include "state/site/front_matter.h"

namespace quillmoor {

Element LinkedInPreviewPanel(Scope& cx, AppState state) {
  // The mark stays for every post shown until the panel is created again.
  auto copied = cx.cell(false);

  const std::optional<LinkedInPost>& post = state.selected_linkedin.get();
  if (!post) {
    return empty_preview_panel();
  }

  // The editor's unsaved text shows as it will read.
  const std::optional<DraftKey> key = linkedin_draft_key(state);
  const Drafts& drafts = state.drafts.get();
  const auto draft = key ? drafts.find(*key) : drafts.end();
  const std::string body =
      draft != drafts.end() ? std::string(find_front_matter(draft->second.text).body) : post->body;
  Host* host = &cx.host();
  return div(".panel.panel-right",
             {
                 preview_meta(post->lang, post->date, post->status),
                 div(".social-card",
                     {
                         div(".social-card-header",
                             {
                                 span(".social-icon", "in"),
                                 span("", "LinkedIn"),
                                 linkedin_counter(body),
                                 button(".btn-copy", copied.get() ? "Copied ✓" : "Copy")
                                     .on_click([host, copied, body] {
                                       copy_to_clipboard(*host, body);
                                       copied.set(true);
                                     }),
                             }),
                         // The body is plain text; the style keeps its line breaks and blank lines.
                         linkedin_card_body(body).style("white-space: pre-wrap"),
                     }),
             });
}

}  // namespace quillmoor
