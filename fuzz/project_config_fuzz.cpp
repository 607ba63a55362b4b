// The project file reader over an arbitrary "quillmoor.yaml". Beyond not crashing: a usable
// file gives a configuration that the writer turns into YAML reading back to the same
// configuration, and load_project_config returns the file's configuration when it says
// where posts live and the defaults when the file is unusable (with its folders, when those
// can be read), leaving an unusable file as it was.

#include <string>

#include "fuzz_support.h"
#include "state/disk/files.h"
#include "state/project/project_config.h"
#include "state/text/text.h"

using namespace quillmoor;

namespace {

// Whether `holds` is true of every text of the configuration.
template <class Predicate>
bool every_text(const ProjectConfig& config, Predicate holds) {
  bool ok = holds(config.site_name) && holds(config.site_url) && holds(config.author) &&
            holds(config.system_prompt);
  for (const std::string& tag : config.default_tags) ok = ok && holds(tag);
  if (config.content_paths) {
    for (const auto& [code, paths] : config.content_paths->langs)
      ok = ok && holds(code) && holds(paths.queue) && holds(paths.blog);
  }
  return ok;
}

bool is_utf8_text(std::string_view text) {
  return is_valid_utf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = parse_project_config(text);
  // The program reads only project files that are UTF-8 text, so only those need to come
  // back the same.
  const bool utf8 = is_valid_utf8(text);
  if (parsed && utf8) {
    fuzz::check(every_text(*parsed, is_utf8_text), "a usable project file gives UTF-8 texts");
    const std::string yaml = project_config_yaml(*parsed);
    const auto again = parse_project_config(yaml);
    if (!again) fuzz::property_failed("the written project file is usable", yaml);
    if (!(*again == *parsed) && every_text(*parsed, fuzz::has_no_noncharacter))
      fuzz::property_failed("the written project file reads back the same", yaml, text);
  }

  // The folder holds nothing to detect, so the file is never rewritten.
  const std::string project = fuzz::fresh_folder("project");
  const std::string file = project + "/quillmoor.yaml";
  fuzz::write_file(file, text);
  const ProjectConfig loaded = load_project_config(project);
  // The folders of a file that is otherwise unusable stay in use beside the defaults.
  ProjectConfig expected = default_project_config();
  if (parsed && utf8) {
    expected = *parsed;
  } else if (utf8) {
    expected.content_paths = read_project_file(text).error().content_paths;
  }
  fuzz::check(loaded == expected,
              "load_project_config reads the file or falls back to the defaults");
  const auto kept = read_file(file);
  fuzz::check(kept && *kept == text, "the project file is left as it was");
  return 0;
}
