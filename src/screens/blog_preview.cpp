#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/prompts.h"
#include "screens/blog_generation.h"
#include "screens/blog_panels.h"
#include "screens/blog_translation.h"
#include "screens/clipboard.h"
#include "screens/drafts.h"
#include "screens/generation_run.h"
#include "screens/git_sync.h"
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

// Where `post`'s images are looked for, when a project is open.
std::optional<ImageFolders> image_folders(const std::optional<std::string>& project,
                                          const Post& post) {
  if (!project) return std::nullopt;
  return ImageFolders{*project, post_file_folder(post), detect_site_generator(*project).generator};
}

// Shows the images that live in the project folder through the page's own addresses.
ImageLinks local_image_links(std::optional<ImageFolders> where) {
  if (!where) return {};
  return [where = std::move(*where)](std::string_view src) -> std::optional<std::string> {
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
                 TranslationCells translation) {
  const ProjectPosts& all = state.posts.get();
  const PairIndex& pairs = pairs_of(all);
  // The post's own list says its language, whichever list is shown.
  if (const auto pair = pairs.counterpart(post)) {
    return button(".pair-link", "Other language: " + pair->title)
        .on_click([state, list_lang, where = *pair] {
          const std::optional<Post> other = find_post(state.posts.peek(), where);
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

// The status line and the seconds and Cancel of a request the preview runs for one post
// (a translation, a teaser asked again), below the metadata, in the preview of that post
// (or with nothing selected). Keyed by `key`, and in the tree while other posts are
// selected (hidden then), since it holds the request's task.
Element post_run_status(const AppState& state, const GenerationCells& run,
                        const Cell<std::string>& original, const char* key) {
  const std::string& status = run.status_msg.get();
  if (status.empty() && !run.running.get()) return nothing();
  const std::optional<Post>& open = state.selected_post.get();
  const bool its_post = !open || join_path(open->folder, open->name_on_disk()) == original.get();
  Element shown = div(".preview-translation", {status_line(its_post ? status : std::string()),
                                               generation_progress(state, run)})
                      .key(key);
  return its_post ? std::move(shown) : std::move(shown).attr("hidden", "");
}

Element translation_status(const AppState& state, const TranslationCells& translation) {
  return post_run_status(state, translation.run, translation.original, "translation");
}

// Asks the provider for the teasers of `post` again and puts the one `which` into the
// teasers' draft, to be read and saved like an edit.
Task<void> regenerate_teaser(AppState state, GenerationCells run, LlmConnection llm, Post post,
                             Teaser which) {
  run.generating.set(true);
  run.status_msg.set("Generating social posts…");
  const std::string project = project_folder(state);
  const ProjectConfig config = state.posts.peek().config;
  const RequestResult<SocialPosts> teasers = co_await generate_social_posts(
      llm, post.title, post.description,
      blog_post_url(config.site_url, post.lang, path_file_name(post.file_name)), post.lang);
  if (!teasers) {
    report_failed_request(state, llm.provider, state.services->notifier, run.status_msg,
                          teasers.error());
  } else if (project == project_folder(state)) {
    edit_teaser(state, post, which,
                which == Teaser::LinkedIn ? teasers->linkedin : teasers->twitter);
    run.status_msg.set("");
  }
  run.generating.set(false);
}

}  // namespace

Element PreviewPanel(Scope& cx, AppState state, Cell<std::string> list_lang) {
  // Which card was copied last: "", "linkedin" or "twitter". It stays across selections.
  auto copied = cx.cell("");
  // The body's rendered blocks, so that a keystroke renders only the block it changed.
  auto blocks = cx.cell_from([] { return std::make_shared<MarkdownBlocks>(); });
  // Which card's teaser is being edited, and how the last save of the teasers went.
  auto editing_teaser = cx.cell("");
  auto teaser_status = cx.cell("");
  auto teaser_conflict = cx.cell(false);
  // A teaser asked of the provider again, for the post in `teaser_post`.
  const GenerationCells teaser_run{
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };
  auto teaser_post = cx.cell(std::string{});
  auto teaser_status_of = [&] {
    return post_run_status(state, teaser_run, teaser_post, "teasers");
  };
  // Another post's teasers start shown, not edited.
  auto teasers_of = cx.cell(std::string{});
  cx.effect([state, editing_teaser, teaser_status, teaser_conflict, teasers_of] {
    const std::optional<Post>& open = state.selected_post.get();
    const std::string file = open ? join_path(open->folder, open->name_on_disk()) : std::string();
    if (file == teasers_of.peek()) return;
    teasers_of.set(file);
    editing_teaser.set("");
    teaser_status.set("");
    teaser_conflict.set(false);
  });
  // A translation started here, which goes on while other posts are selected.
  const TranslationCells translation{
      .run =
          {
              .status_msg = cx.cell(""),
              .generating = cx.cell(false),
              .running = cx.cell(std::shared_ptr<Generation>{}),
          },
      .original = cx.cell(""),
      .list_lang = list_lang,
  };

  const std::optional<Post>& post = state.selected_post.get();
  if (!post) {
    return empty_preview_panel(
        fragment({translation_status(state, translation), teaser_status_of()}));
  }

  Host& host = cx.host();
  const std::string& mark = copied.get();
  const std::optional<SocialPosts> teasers = shown_teasers(state, *post);
  const bool teasers_edited = teasers != post->social;
  // A teaser is edited in place: its card shows a text box once "Edit" is pressed, and for
  // as long as the teasers hold unsaved edits.
  auto card = [&](const char* kind, Teaser which, Element icon, const char* name,
                  const std::string& teaser, Element counter, Element body) {
    const bool editing = teasers_edited || editing_teaser.get() == kind;
    return div(
        ".social-card",
        {
            div(".social-card-header",
                {
                    std::move(icon),
                    span("", name),
                    std::move(counter),
                    editing ? nothing()
                            : button(".btn-edit-teaser", "Edit").on_click([editing_teaser, kind] {
                                editing_teaser.set(kind);
                              }),
                    button(".btn-regenerate", "Regenerate")
                        .disabled(state.generating.get())
                        .on_click([state, teaser_run, teaser_post, post = *post, which] {
                          const LlmConnection llm =
                              llm_connection(*state.services, state.config.peek());
                          teaser_post.set(join_path(post.folder, post.name_on_disk()));
                          if (!has_api_key(llm, teaser_run.status_msg)) return;
                          start_generation(teaser_run,
                                           regenerate_teaser(state, teaser_run, llm, post, which));
                        }),
                    button(".btn-copy", mark == kind ? "Copied ✓" : "Copy")
                        .on_click([&host, copied, kind, teaser] {
                          copy_to_clipboard(host, teaser);
                          copied.set(kind);
                        }),
                }),
            editing ? el("textarea.social-card-edit")
                          .attr("rows", "5")
                          .attr("spellcheck", "false")
                          .value(teaser)
                          .on_input([state, post = *post, which](const std::string& typed) {
                            edit_teaser(state, post, which, typed);
                          })
                    : std::move(body),
        });
  };
  auto save_teasers = [state, teaser_status, teaser_conflict](SaveCheck check) {
    save_open_teasers(state, teaser_status, teaser_conflict, check);
  };

  Element social =
      teasers
          ? div(".social-section",
                {
                    el("h3.social-heading", "Social Posts"),
                    card("linkedin", Teaser::LinkedIn, span(".social-icon", "in"), "LinkedIn",
                         teasers->linkedin, linkedin_counter(teasers->linkedin),
                         linkedin_card_body(teasers->linkedin)),
                    card("twitter", Teaser::X, span(".social-icon.social-icon-x", "𝕏"),
                         "X / Twitter", teasers->twitter, x_counter(teasers->twitter),
                         p(".social-card-body", teasers->twitter)),
                    status_line(teaser_status.get()),
                    teaser_conflict.get() ? conflict_actions(
                                                [state, teaser_status, teaser_conflict] {
                                                  reload_open_teasers(state, teaser_status,
                                                                      teaser_conflict);
                                                },
                                                [save_teasers] { save_teasers(SaveCheck::None); })
                                          : nothing(),
                    teasers_edited
                        ? button(".btn-primary.btn-save-teasers", "Save teasers")
                              .on_click([save_teasers] { save_teasers(SaveCheck::FileUnchanged); })
                        : nothing(),
                })
          : nothing();

  const std::string current = editor_text(state, *post);
  // An earlier version chosen in the post's history shows in its place.
  const std::string& text = shown_text(state, *post, current);
  const auto where = image_folders(state.config.get().project_path, *post);
  const std::string images_for = where
                                     ? fmt::format("{}\n{}\n{}", where->project, where->post_folder,
                                                   static_cast<int>(where->generator))
                                     : std::string();
  std::vector<std::string> body = blocks.peek()->render(text, local_image_links(where), images_for);
  return div(".panel.panel-right",
             {
                 preview_meta(post->lang, post->date, post->status,
                              {span(".preview-reading", reading_summary(text)),
                               view(PairLink, state, list_lang, *post, translation),
                               view(PostHistory, state, *post)}),
                 translation_status(state, translation),
                 teaser_status_of(),
                 std::move(social),
                 div(".preview-content.blog-content").html_blocks(std::move(body)),
             });
}

}  // namespace quillmoor
