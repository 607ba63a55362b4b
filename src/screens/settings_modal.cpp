#include "screens/settings_modal.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/app_config.h"
#include "state/text.h"

namespace quillmoor {

Element SettingsModal(Scope& cx, const Services* services, Cell<AppConfig> config,
                      Cell<bool> show_settings) {
  auto chosen_provider = cx.cell(config.peek().provider);
  auto key_input = cx.cell(config.peek().api_key.value_or(""));
  auto show_key = cx.cell(false);
  auto saved_msg = cx.cell(std::string{});

  const Provider chosen = chosen_provider.get();
  const ProviderInfo& info = provider_info(chosen);
  const bool key_visible = show_key.get();
  const std::string& saved = saved_msg.get();

  auto close = [show_settings] { show_settings.set(false); };
  cx.on_key("Escape", close);
  auto save = [services, config, chosen_provider, key_input, saved_msg] {
    config.update([&](AppConfig& c) {
      c.provider = chosen_provider.peek();
      std::string key(trim_unicode_space(key_input.peek()));
      c.api_key = key.empty() ? std::nullopt : std::optional(std::move(key));
      save_app_config(c, services->environment);
    });
    saved_msg.set("Saved ✓");
  };

  std::vector<Element> provider_buttons;
  for (const ProviderInfo& provider : kProviders) {
    auto name = div(".provider-btn-name", provider.name);
    auto model = div(".provider-btn-model", provider.model);
    provider_buttons.push_back(
        el(provider.provider == chosen ? "button.provider-btn.active" : "button.provider-btn",
           {name, model})
            .on_click([chosen_provider, id = provider.provider] { chosen_provider.set(id); }));
  }
  auto provider_field =
      div(".settings-field",
          {el("label", "LLM Provider"), div(".provider-selector", std::move(provider_buttons))});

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
  auto key_field = div(".settings-field", {el("label", info.key_label),
                                           div(".key-input-row", {key_box, key_toggle}), hint});

  // Backdrop and dialog are siblings, so a click inside the dialog never reaches the
  // backdrop that closes it. The dialog takes the focus when it opens; the page keeps Tab
  // inside a modal dialog.
  return fragment(
      {div(".modal-backdrop").on_click(close),
       div(".modal",
           {div(".modal-header", {el("h2", "Settings"), button(".btn-icon", "✕").on_click(close)}),
            div(".modal-body", {provider_field, key_field,
                                saved.empty() ? nothing() : p(".settings-saved", saved)}),
            div(".modal-footer", {button(".btn-primary", "Save").on_click(save)})})
           .attr("role", "dialog")
           .attr("aria-modal", "true")
           .attr("aria-label", "Settings")
           .attr("tabindex", "-1")
           .focus(1)});
}

}  // namespace quillmoor
