/*
 * Draws the form for a new LinkedIn post and keeps its input in cells that belong to this panel.
 * Typing sets a cell, the panel is drawn again from the cells, and the click hands a copy of them
 * to `start_linkedin_generation`. The generation task then reports back through the same cells: it
 * sets the status, the busy state and, after a save, empty fields. The `running` cell ties the
 * task to the progress view drawn here, so taking the panel away also ends the generation.
 */
#include <string>

#include "screens/generation_run.h"
#include "screens/linkedin_generation.h"
#include "screens/linkedin_panels.h"
#include "screens/widgets.h"

namespace quillmoor {

Element LinkedInCenterPanel(Scope& cx, AppState state) {
  const LinkedInForm form{
      .topic = cx.cell(""),
      .angle = cx.cell(""),
      .lang = cx.cell("fr"),
      .status_msg = cx.cell(""),
      .generating = cx.cell(false),
      .running = cx.cell(std::shared_ptr<Generation>{}),
  };

  // These reads subscribe the panel, so when the task empties both cells after a save, the inputs
  // clear and the button is disabled again.
  const std::string& topic = form.topic.get();
  const std::string& angle = form.angle.get();
  // Stays false after a click refused for a missing API key, because only the task sets it; the
  // button can then be used again at once.
  const bool busy = form.generating.get();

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
                  status_line(form.status_msg.get()),
                  generation_progress(state, form.generation()),
                  // Spaces count as text here: only an empty field keeps the button disabled.
                  button(".btn-primary.btn-generate", busy ? "Generating…" : "Generate & queue")
                      .disabled(busy || topic.empty() || angle.empty())
                      .on_click([state, form] { start_linkedin_generation(state, form); }),
              }),
      });
}

}  // namespace quillmoor
