#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "screens/blog_panels.h"
#include "screens/blog_translation.h"
#include "screens/clipboard.h"
#include "screens/drafts.h"
#include "screens/markdown.h"
#include "screens/project_actions.h"
#include "screens/social_card.h"
#include "screens/widgets.h"
#include "state/project/pairs.h"
#include "state/project/project_config.h"
#include "state/site/front_matter.h"
#include "state/site/local_images.h"
#include "state/site/site_generator.h"
#include "state/text/text.h"

namespace quillmoor {
namespace {

constexpr int kWordsPerMinute = 230;

// "1,234 words · 6 min" for the body of `text`, its front matter left out.
std::string reading_summary(std::string_view text) {
  const int words = count_words(split_front_matter(text).second);
  std::string digits = std::to_string(words);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  const int minutes = (words + kWordsPerMinute - 1) / kWordsPerMinute;
  return fmt::format("{} {} · {} min", digits, words == 1 ? "word" : "words", minutes);
}

// Shows `post`'s images that live in the project folder through the page's own addresses.
ImageLinks local_image_links(const std::string& project, const Post& post) {
  ImageFolders where{project, post_file_folder(post), detect_site_generator(project).generator};
  return [where = std::move(where)](std::string_view src) -> std::optional<std::string> {
    const auto found = resolve_local_image(where, src);
    if (!found) return std::nullopt;
    return local_image_url(*found);
  };
}

// "Other language: {title}", a link that shows the translation of `post` in its own
// language's list. A post without one that can be opened offers
// its translation instead. A view of its own, so that typing in the editor does not look for
// the translation again.
Element PairLink(Scope&, AppState state, Cell<std::string> list_lang, Post post,
                 GenerationCells translation) {
  const ProjectPosts& all = state.posts.get();
  const PairIndex& pairs = pairs_of(all);
  // The post's own list says its language, whichever list is shown.
  if (const auto pair = pairs.counterpart(post)) {
    return button(".pair-link", "Other language: " + pair->title)
        .on_click([state, list_lang, where = *pair] {
          const Post* other = find_post(state.posts.peek(), where);
          if (!other) return;
          list_lang.set(where.lang);
          open_post(state, *other);
        });
  }
  // The list shown may be the other language's: the list that holds the post, else its
  // folder, says which is its own.
  auto section = listed_section(all, post);
  if (!section) section = blog_section_of(all.config, project_folder(state), post);
  const std::string source = section ? section->lang : list_lang.get();
  if (post.too_large || pairs.counterpart(post, source)) return nothing();
  return translate_button(state, translation, post, source);
}

// The status line and the running translation's seconds and Cancel, below the metadata.
// Keyed, so that it stays the same view while the selection comes and goes.
Element translation_status(const AppState& state, const GenerationCells& translation) {
  const std::string& status = translation.status_msg.get();
  if (status.empty() && !translation.running.get()) return nothing();
  return div(".preview-translation", {status_line(status), generation_progress(state, translation)})
      .key("translation");
}

}  // namespace

Element PreviewPanel(Scope& cx, AppState state, Cell<std::string> list_lang) {
  // Which card was copied last: "", "linkedin" or "twitter". It stays across selections.
  auto copied = cx.cell("");
  // A translation started here, which goes on while other posts are selected.
  const GenerationCells translation{
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };

  const std::optional<Post>& post = state.selected_post.get();
  if (!post) {
    return empty_preview_panel(translation_status(state, translation));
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

  const std::string& text = editor_text(state, *post);
  const auto& project = state.config.get().project_path;
  const ImageLinks images = project ? local_image_links(*project, *post) : ImageLinks{};
  return div(".panel.panel-right",
             {
                 preview_meta(post->lang, post->date, post->status,
                              {span(".preview-reading", reading_summary(text)),
                               view(PairLink, state, list_lang, *post, translation)}),
                 translation_status(state, translation),
                 std::move(social),
                 div(".preview-content.blog-content").html(render_markdown(text, images)),
             });
}

}  // namespace quillmoor
