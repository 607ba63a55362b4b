#include "screens/settings_modal.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/blog_section_field.h"
#include "screens/git_sync.h"
#include "screens/project_actions.h"
#include "screens/trust_dialog.h"
#include "state/project/project_config.h"
#include "state/text/text.h"
#include "state/user/app_config.h"

namespace quillmoor {
namespace {

// The project's settings as the dialog edits them: the tags as one comma-separated text.
struct ProjectForm {
  std::string site_name;
  std::string site_url;
  std::string author;
  std::string default_tags;
  std::string system_prompt;
  bool social_enabled = true;

  bool operator==(const ProjectForm&) const = default;
};

ProjectForm project_form(const ProjectConfig& config) {
  std::string tags;
  for (const std::string& tag : config.default_tags) tags += (tags.empty() ? "" : ", ") + tag;
  return {config.site_name, config.site_url,      config.author,
          std::move(tags),  config.system_prompt, config.social_enabled};
}

ProjectConfig with_form(ProjectConfig config, const ProjectForm& form) {
  config.site_name = trim_unicode_space(form.site_name);
  config.site_url = trim_unicode_space(form.site_url);
  config.author = trim_unicode_space(form.author);
  config.default_tags.clear();
  for (std::string_view rest = form.default_tags;;) {
    const size_t comma = rest.find(',');
    const std::string_view tag = trim_unicode_space(rest.substr(0, comma));
    if (!tag.empty()) config.default_tags.emplace_back(tag);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  config.system_prompt = form.system_prompt;
  config.social_enabled = form.social_enabled;
  return config;
}

// One labelled text field of the project section, writing what is typed into `form`.
Element project_text_field(const char* label, const Cell<ProjectForm>& form,
                           std::string ProjectForm::*member, bool multiline = false) {
  auto box = el(multiline ? "textarea" : "input")
                 .value(form.peek().*member)
                 .on_input([form, member](const std::string& typed) {
                   form.update([&](ProjectForm& f) { f.*member = typed; });
                 });
  if (multiline) box = std::move(box).attr("rows", "5");
  return div(".field.project-field", {el("label", label), std::move(box)});
}

// One button per provider, the one in `chosen_provider` marked active; a click chooses it.
Element provider_field(const Cell<Provider>& chosen_provider) {
  const Provider chosen = chosen_provider.get();
  std::vector<Element> provider_buttons;
  for (const ProviderInfo& provider : kProviders) {
    auto name = div(".provider-btn-name", provider.name);
    auto model = div(".provider-btn-model", provider.model);
    provider_buttons.push_back(
        el(provider.provider == chosen ? "button.provider-btn.active" : "button.provider-btn",
           {name, model})
            .on_click([chosen_provider, id = provider.provider] { chosen_provider.set(id); }));
  }
  return div(".settings-field",
             {el("label", "LLM Provider"), div(".provider-selector", std::move(provider_buttons))});
}

// The API key for the provider `info` describes, as typed into `key_input`: masked unless
// `show_key`, which its button toggles, and above it the environment variable used while
// the field is empty.
Element api_key_field(const ProviderInfo& info, const Cell<std::string>& key_input,
                      const Cell<bool>& show_key) {
  const bool key_visible = show_key.get();
  auto key_box = el("input")
                     .attr("type", key_visible ? "text" : "password")
                     .attr("placeholder", info.key_placeholder)
                     .value(key_input.get())
                     .on_input([key_input](const std::string& typed) { key_input.set(typed); });
  auto key_toggle = button(".btn-icon.btn-toggle-key", key_visible ? "🙈" : "👁")
                        .attr("title", key_visible ? "Hide" : "Show")
                        .on_click([show_key] { show_key.set(!show_key.peek()); });
  auto hint = el("p.settings-hint", {text("Leave empty to use the "), el("code", info.key_variable),
                                     text(" environment variable.")});
  return div(".settings-field",
             {el("label", info.key_label), div(".key-input-row", {key_box, key_toggle}), hint});
}

// The project's settings as `form` holds them, and below them what the project runs after a
// publish.
Element project_section(const Cell<ProjectForm>& form, const Cell<BlogSectionChoice>& sections,
                        const AppState& state) {
  auto social_box = el("input").attr("type", "checkbox").on_click([form] {
    form.update([](ProjectForm& f) { f.social_enabled = !f.social_enabled; });
  });
  if (form.get().social_enabled) social_box = std::move(social_box).attr("checked", "");
  return div(".project-settings",
             {el("h3", "Project"), project_text_field("Site name", form, &ProjectForm::site_name),
              project_text_field("Site URL", form, &ProjectForm::site_url),
              project_text_field("Author", form, &ProjectForm::author),
              project_text_field("Default tags", form, &ProjectForm::default_tags),
              project_text_field("System prompt", form, &ProjectForm::system_prompt, true),
              div(".field.field-row.project-field.project-check",
                  {std::move(social_box), el("label", "Social posts")}),
              blog_section_field(sections), view(CommandTrustField, state)});
}

}  // namespace

Element SettingsModal(Scope& cx, AppState state) {
  const Services* services = state.services;
  const Cell<AppConfig>& config = state.config;
  const Cell<bool>& show_settings = state.show_settings;
  auto chosen_provider = cx.cell(config.peek().provider);
  auto key_input = cx.cell(config.peek().api_key.value_or(""));
  auto show_key = cx.cell(false);
  auto saved_msg = cx.cell(std::string{});
  auto error_msg = cx.cell(std::string{});
  // What the project section started from, and what it holds now.
  auto loaded_form = cx.cell_from([&] { return project_form(state.posts.peek().config); });
  auto form = cx.cell_from([&] { return loaded_form.peek(); });
  // The sections a generator's site offers its blog, as the dialog started and as chosen.
  auto loaded_sections = cx.cell_from([&] {
    return blog_section_choice(services->projects.blog_sections(project_folder(state)),
                               state.posts.peek().config.content_paths);
  });
  auto sections = cx.cell_from([&] { return loaded_sections.peek(); });

  const std::string& saved = saved_msg.get();
  const std::string& error = error_msg.get();

  auto close = [show_settings] { show_settings.set(false); };
  cx.on_key("Escape", close);
  auto save = [state, services, config, chosen_provider, key_input, saved_msg, error_msg,
               loaded_form, form, loaded_sections, sections] {
    Done stored;
    config.update([&](AppConfig& c) {
      c.provider = chosen_provider.peek();
      std::string key(trim_unicode_space(key_input.peek()));
      c.api_key = key.empty() ? std::nullopt : std::optional(std::move(key));
      stored = save_app_config(c, services->folders);
    });
    if (!stored) {
      saved_msg.set("");
      error_msg.set("Could not save the settings: " + stored.error().text);
      return;
    }
    // The project file is written only when its settings changed, so that saving a key
    // leaves the file as it is.
    const std::optional<ContentPaths> folders =
        chosen_content_paths(sections.peek(), loaded_sections.peek());
    if (form.peek() != loaded_form.peek() || folders) {
      const std::string folder = project_folder(state);
      const Done done = services->projects.save_settings(
          folder, with_form(state.posts.peek().config, form.peek()), folders);
      if (!done) {
        saved_msg.set("");
        error_msg.set(done.error().text);
        return;
      }
      loaded_form.set(form.peek());
      loaded_sections.set(sections.peek());
      // The top bar and the teasers take the new values from the project read again, away
      // from the UI thread.
      reload_lists_in_background(state);
    }
    error_msg.set("");
    saved_msg.set("Saved ✓");
  };

  // Backdrop and dialog are siblings, so a click inside the dialog never reaches the
  // backdrop that closes it. The dialog takes the focus when it opens; the page keeps Tab
  // inside a modal dialog.
  return fragment(
      {div(".modal-backdrop").on_click(close),
       div(".modal",
           {div(".modal-header", {el("h2", "Settings"), button(".btn-icon", "✕").on_click(close)}),
            div(".modal-body",
                {provider_field(chosen_provider),
                 api_key_field(provider_info(chosen_provider.get()), key_input, show_key),
                 project_section(form, sections, state), view(AfterPublishSetting, state),
                 saved.empty() ? nothing() : p(".settings-saved", saved),
                 error.empty() ? nothing() : p(".settings-error", error)}),
            div(".modal-footer", {button(".btn-primary", "Save").on_click(save)})})
           .attr("role", "dialog")
           .attr("aria-modal", "true")
           .attr("aria-label", "Settings")
           .attr("tabindex", "-1")
           .focus(1)});
}

}  // namespace quillmoor
