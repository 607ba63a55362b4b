#include "screens/settings_modal.h"

#include <optional>
#include <string>

#include "state/app_config.h"
#include "state/text.h"

namespace quillmoor {

namespace {

struct ProviderLabels {
  const char* model;
  const char* key_label;
  const char* placeholder;
  const char* variable;
};

ProviderLabels labels_of(Provider provider) {
  if (provider == Provider::Claude)
    return {"claude-sonnet-4-6", "Anthropic API Key", "sk-ant-...", "ANTHROPIC_API_KEY"};
  return {"deepseek-chat", "DeepSeek API Key", "sk-...", "DEEPSEEK_API_KEY"};
}

}  // namespace

Element SettingsModal(Scope& cx, Cell<AppConfig> config, Cell<bool> show_settings) {
  auto chosen_provider = cx.cell(config.peek().provider);
  auto key_input = cx.cell(config.peek().api_key.value_or(""));
  auto show_key = cx.cell(false);
  auto saved_msg = cx.cell(std::string{});

  const Provider chosen = chosen_provider.get();
  const ProviderLabels labels = labels_of(chosen);
  const bool key_visible = show_key.get();
  const std::string& saved = saved_msg.get();

  auto close = [show_settings] { show_settings.set(false); };
  auto save = [config, chosen_provider, key_input, saved_msg] {
    config.update([&](AppConfig& c) {
      c.provider = chosen_provider.peek();
      std::string key(trim_unicode_space(key_input.peek()));
      c.api_key = key.empty() ? std::nullopt : std::optional(std::move(key));
      save_app_config(c);
    });
    saved_msg.set("Saved ✓");
  };

  auto provider_button = [&](Provider provider) {
    auto name = div(".provider-btn-name", provider_name(provider));
    auto model = div(".provider-btn-model", labels_of(provider).model);
    return el(provider == chosen ? "button.provider-btn.active" : "button.provider-btn",
              {name, model})
        .on_click([chosen_provider, provider] { chosen_provider.set(provider); });
  };
  auto provider_field =
      div(".settings-field", {el("label", "LLM Provider"),
                              div(".provider-selector", {provider_button(Provider::DeepSeek),
                                                         provider_button(Provider::Claude)})});

  auto key_box = el("input")
                     .attr("type", key_visible ? "text" : "password")
                     .attr("placeholder", labels.placeholder)
                     .value(key_input.get())
                     .on_input([key_input](const std::string& typed) { key_input.set(typed); });
  auto key_toggle = button(".btn-icon.btn-toggle-key", key_visible ? "🙈" : "👁")
                        .attr("title", key_visible ? "Hide" : "Show")
                        .on_click([show_key] { show_key.set(!show_key.peek()); });
  auto hint = el("p.settings-hint", {text("Leave empty to use the "), el("code", labels.variable),
                                     text(" environment variable.")});
  auto key_field = div(".settings-field", {el("label", labels.key_label),
                                           div(".key-input-row", {key_box, key_toggle}), hint});

  // Backdrop and dialog are siblings, so a click inside the dialog never reaches the
  // backdrop that closes it.
  return fragment(
      {div(".modal-backdrop").on_click(close),
       div(".modal",
           {div(".modal-header", {el("h2", "Settings"), button(".btn-icon", "✕").on_click(close)}),
            div(".modal-body", {provider_field, key_field,
                                saved.empty() ? nothing() : p(".settings-saved", saved)}),
            div(".modal-footer", {button(".btn-primary", "Save").on_click(save)})})});
}

}  // namespace quillmoor
