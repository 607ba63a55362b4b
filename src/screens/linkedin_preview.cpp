#include <string>

#include "screens/clipboard.h"
#include "screens/linkedin_panels.h"
#include "screens/project_actions.h"
#include "screens/social_card.h"
#include "screens/widgets.h"

namespace quillmoor {

Element LinkedInPreviewPanel(Scope& cx, AppState state) {
  // The mark stays for every post shown until the panel is created again.
  auto copied = cx.cell(false);

  const std::optional<LinkedInPost>& post = state.selected_linkedin.get();
  if (!post) {
    return empty_preview_panel();
  }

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
                                 linkedin_counter(post->body),
                                 button(".btn-copy", copied.get() ? "Copied ✓" : "Copy")
                                     .on_click([host, copied, body = post->body] {
                                       copy_to_clipboard(*host, body);
                                       copied.set(true);
                                     }),
                             }),
                         // The body is plain text; the style keeps its line breaks and blank lines.
                         linkedin_card_body(post->body).style("white-space: pre-wrap"),
                     }),
             });
}

}  // namespace quillmoor
