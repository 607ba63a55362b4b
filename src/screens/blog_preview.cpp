#include <string>
#include <utility>

#include "screens/blog_panels.h"
#include "screens/clipboard.h"
#include "screens/markdown.h"
#include "screens/panel_parts.h"
#include "screens/social_card.h"

namespace quillmoor {

Element PreviewPanel(Scope& cx, AppState state) {
  // Which card was copied last: "", "linkedin" or "twitter". It stays across selections.
  auto copied = cx.cell("");

  const std::optional<Post>& post = state.selected_post.get();
  if (!post) {
    return empty_preview_panel();
  }

  Host& host = cx.host();
  const std::string& mark = copied.get();
  auto card = [&](const char* kind, Element icon, const char* name, const std::string& teaser,
                  Element counter, Element body) {
    return div(".social-card", {
                                   div(".social-card-header",
                                       {
                                           std::move(icon),
                                           span("", name),
                                           std::move(counter),
                                           button(".btn-copy", mark == kind ? "Copied ✓" : "Copy")
                                               .on_click([&host, copied, kind, teaser] {
                                                 copy_to_clipboard(host, teaser);
                                                 copied.set(kind);
                                               }),
                                       }),
                                   std::move(body),
                               });
  };

  Element social =
      post->social ? div(".social-section",
                         {
                             el("h3.social-heading", "Social Posts"),
                             card("linkedin", span(".social-icon", "in"), "LinkedIn",
                                  post->social->linkedin, linkedin_counter(post->social->linkedin),
                                  linkedin_card_body(post->social->linkedin)),
                             card("twitter", span(".social-icon.social-icon-x", "𝕏"), "X / Twitter",
                                  post->social->twitter, x_counter(post->social->twitter),
                                  p(".social-card-body", post->social->twitter)),
                         })
                   : nothing();

  return div(".panel.panel-right",
             {
                 preview_meta(post->lang, post->date, post->status),
                 std::move(social),
                 div(".preview-content.blog-content").html(render_markdown(state.draft.get())),
             });
}

}  // namespace quillmoor
