#include <string>
#include <utility>

#include "screens/blog_panels.h"
#include "screens/clipboard.h"
#include "screens/drafts.h"
#include "screens/markdown.h"
#include "screens/panel_parts.h"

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
  auto card = [&](const char* kind, Element icon, const char* name, const std::string& teaser) {
    return div(".social-card", {
                                   div(".social-card-header",
                                       {
                                           std::move(icon),
                                           span("", name),
                                           button(".btn-copy", mark == kind ? "Copied ✓" : "Copy")
                                               .on_click([&host, copied, kind, teaser] {
                                                 copy_to_clipboard(host, teaser);
                                                 copied.set(kind);
                                               }),
                                       }),
                                   p(".social-card-body", teaser),
                               });
  };

  Element social = post->social ? div(".social-section",
                                      {
                                          el("h3.social-heading", "Social Posts"),
                                          card("linkedin", span(".social-icon", "in"), "LinkedIn",
                                               post->social->linkedin),
                                          card("twitter", span(".social-icon.social-icon-x", "𝕏"),
                                               "X / Twitter", post->social->twitter),
                                      })
                                : nothing();

  return div(
      ".panel.panel-right",
      {
          preview_meta(post->lang, post->date, post->status),
          std::move(social),
          div(".preview-content.blog-content").html(render_markdown(editor_text(state, *post))),
      });
}

}  // namespace quillmoor
