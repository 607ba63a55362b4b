/*
 * Draws the three LinkedIn panels: the list, the form and the preview. They share state through
 * cells given by the caller: a row click sets `selected_linkedin`, which the preview reads, and
 * both the list and the row actions work on `posts`. A row action changes the files first and then
 * loads the whole project again, so the lists are always replaced from disk and not edited in
 * memory. The language, the form fields and the copied mark belong to the panel that creates them.
 */
#include "screens/linkedin_panels.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

#include "screens/clipboard.h"
#include "screens/linkedin_generation.h"
#include "screens/panel_parts.h"
#include "state/linkedin_files.h"
#include "state/post_reader.h"
#include "state/text.h"

namespace quillmoor {

namespace {

using QueuedPostChange = Done (*)(const std::string& folder, std::string_view lang,
                                  std::string_view file_name);

// Applies `change` to a queued post and reloads the lists when it worked. A failure is
// not reported: the lists simply stay as they were.
void change_queued_post(QueuedPostChange change, const Cell<AppConfig>& config,
                        const Cell<ProjectPosts>& posts, const std::string& lang,
                        const std::string& file_name) {
  // Peeked, since a click handler has no view to subscribe. Without a project the folder is the
  // empty string, and `change` is still called with it.
  const std::string folder = config.peek().project_path.value_or("");
  // The lists are replaced only after `change` has succeeded, so a post marked as posted leaves
  // the queue and joins the posted rows in one update.
  if (change(folder, lang, file_name)) posts.set(load_project(folder));
}

}  // namespace

Element LinkedInList(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                     Cell<std::optional<LinkedInPost>> selected_linkedin) {
  auto lang = cx.cell("fr");

  // Any value other than "fr" selects the English lists; there is no third case.
  const bool fr = lang.get() == "fr";
  const ProjectPosts& all = posts.get();
  // References into the value of the `posts` cell, used only while this call builds the rows;
  // handlers that run later must copy what they need.
  const std::vector<LinkedInPost>& queue = fr ? all.fr_linkedin_queue : all.en_linkedin_queue;
  const std::vector<LinkedInPost>& posted =
      fr ? all.fr_linkedin_published : all.en_linkedin_published;
  const std::optional<LinkedInPost>& selected = selected_linkedin.get();

  std::vector<Element> kids;
  // The 3 covers the language tabs and the two section labels: 4 queued and 10 posted posts make
  // 17 children.
  kids.reserve(queue.size() + posted.size() + 3);
  // Rows are keyed by section and file name, so a new post at the top of the queue adds
  // one row instead of shifting every row below it.
  auto add_rows = [&](const std::vector<LinkedInPost>& section, bool show_actions) {
    // Keeps the keys of the two sections apart: "a.md" gives "queue/a.md" in one and "posted/a.md"
    // in the other, so a file name found in both does not give two rows the same key.
    const std::string_view prefix = show_actions ? "queue/" : "posted/";
    for (const LinkedInPost& post : section) {
      const bool is_selected = selected && selected->file_name == post.file_name;
      kids.push_back(view(LinkedInItem, post, config, posts, selected_linkedin, lang, is_selected,
                          show_actions)
                         .key(fmt::format("{}{}", prefix, post.file_name)));
    }
  };

  // The order of these calls is the order on the page: tabs, queue label, queued rows, posted
  // label, posted rows. A label is added for an empty section too, with a count of 0.
  kids.push_back(lang_tabs(lang));
  kids.push_back(div(".section-label", fmt::format("Queue ({})", queue.size())));
  add_rows(queue, true);
  kids.push_back(
      div(".section-label.section-label-published", fmt::format("Posted ({})", posted.size())));
  add_rows(posted, false);
  return div(".panel.panel-left", std::move(kids));
}

Element LinkedInItem(Scope&, LinkedInPost post, Cell<AppConfig> config, Cell<ProjectPosts> posts,
                     Cell<std::optional<LinkedInPost>> selected_linkedin, Cell<std::string> lang,
                     bool is_selected, bool show_actions) {
  // Stays a default element for posted rows, which have no actions, and is moved into the row
  // below in either case.
  Element actions;
  if (show_actions) {
    // Builds the click handler for either button from the function it should apply. The outer
    // lambda captures by reference and is used only during this call; the one it returns runs
    // after the call has ended, so it copies the cells, the language and the file name.
    auto on = [&, list_lang = lang.get()](QueuedPostChange change) {
      return [change, config, posts, list_lang, file_name = post.file_name] {
        change_queued_post(change, config, posts, list_lang, file_name);
      };
    };
    actions = div(".post-item-actions",
                  {
                      button(".btn-micro.btn-publish", "Mark posted")
                          .attr("title", "Mark as posted (after you've published it on LinkedIn)")
                          .on_click_stop(on(mark_linkedin_posted)),
                      button(".btn-micro.btn-delete", "✕").on_click_stop(on(delete_linkedin_post)),
                  });
  }

  // The click handler holds its own copy of the post, so selecting the row puts the post as it was
  // drawn into the cell, with no file read.
  return div(is_selected ? ".post-item.selected" : ".post-item",
             {
                 div(".post-item-title", post.topic),
                 div(".post-item-date", post.date),
                 std::move(actions),
             })
      .on_click([selected_linkedin, post] { selected_linkedin.set(post); });
}

Element LinkedInCenterPanel(Scope& cx, Cell<AppConfig> config, Cell<ProjectPosts> posts) {
  // The cells are created here and copied with `form` into the click handler, so what a generation
  // writes to them reaches the panel that started it.
  const LinkedInForm form{
      .topic = cx.cell(""),
      .angle = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
  };

  const std::string& topic = form.topic.get();
  const std::string& angle = form.angle.get();
  // Reading the status subscribes the panel, so each new message redraws it; an empty status takes
  // no place in the form.
  const std::string& status = form.status_msg.get();
  const bool generating = form.generating.get();

  return div(
      ".panel.panel-center",
      {
          div(".mode-tabs", {button(".tab.active", "+ New LinkedIn post")}),
          div(".form",
              {
                  div(".field",
                      {
                          el("label", "Product / topic"),
                          el("input")
                              .attr("placeholder", "e.g. Mergelo — automated PR review")
                              .value(topic)
                              .on_input([cell = form.topic](const std::string& typed) {
                                // The input's value is drawn from the cell, so the typed text has
                                // to be stored there. It also decides the button: with a topic but
                                // no angle yet, the button stays disabled.
                                cell.set(typed);
                              }),
                      }),
                  div(".field",
                      {
                          el("label", "Angle / key points"),
                          el("textarea")
                              .attr("rows", "4")
                              .attr("placeholder",
                                    "What problem it solves, standout feature, who it's for...")
                              .value(angle)
                              .on_input([cell = form.angle](const std::string& typed) {
                                cell.set(typed);
                              }),
                      }),
                  div(".field.field-row", {el("label", "Language"), lang_tabs(form.lang)}),
                  status.empty() ? nothing() : p(".status-msg", status),
                  // Spaces count as text here: only an empty field keeps the button disabled.
                  button(".btn-primary.btn-generate",
                         generating ? "Generating…" : "Generate & queue")
                      .disabled(generating || topic.empty() || angle.empty())
                      .on_click([&cx, form, config, posts] {
                        // The scope is captured by reference while the cells are copied, so this
                        // handler must not run after the view has gone.
                        start_linkedin_generation(cx, form, config, posts);
                      }),
              }),
      });
}

Element LinkedInPreviewPanel(Scope& cx, Cell<std::optional<LinkedInPost>> selected_linkedin) {
  // The mark stays for every post shown until the panel is created again.
  auto copied = cx.cell(false);

  // Holds a copy of a post and not a position in the lists, so replacing the lists leaves this
  // reference valid.
  const std::optional<LinkedInPost>& post = selected_linkedin.get();
  if (!post) {
    return empty_preview_panel();
  }

  // Taken as a pointer so that the copy handler can hold it by value and need not capture the
  // scope.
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
                                 button(".btn-copy", copied.get() ? "Copied ✓" : "Copy")
                                     .on_click([host, copied, body = post->body] {
                                       // Copies the body captured when the panel was drawn, which
                                       // is the text the user sees, with its line breaks as they
                                       // are in the post.
                                       copy_to_clipboard(*host, body);
                                       copied.set(true);
                                     }),
                             }),
                         // The body is plain text; the style keeps its line breaks and blank lines.
                         p(".social-card-body", post->body).style("white-space: pre-wrap"),
                     }),
             });
}

}  // namespace quillmoor
