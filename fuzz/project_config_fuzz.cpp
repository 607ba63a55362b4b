// The project file reader over an arbitrary "quillmoor.yaml". Beyond not crashing: a usable
// file gives a configuration that the writer turns into YAML reading back to the same
// configuration, and load_project_config returns the file's configuration when it says
// where posts live and the defaults when the file is unusable, leaving an unusable file as
// it was.

#include <string>

#include "fuzz_support.h"
#include "state/files.h"
#include "state/project_config.h"

using namespace quillmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto parsed = parse_project_config(text);
  if (parsed) {
    const std::string yaml = project_config_yaml(*parsed);
    const auto again = parse_project_config(yaml);
    if (!again) fuzz::property_failed("the written project file is usable", yaml);
    if (!(*again == *parsed))
      fuzz::property_failed("the written project file reads back the same", yaml, text);
  }

  // The folder holds nothing to detect, so the file is never rewritten.
  const std::string project = fuzz::fresh_folder("project");
  const std::string file = project + "/quillmoor.yaml";
  fuzz::write_file(file, text);
  const ProjectConfig loaded = load_project_config(project);
  const bool usable = parsed && is_valid_utf8(text);
  fuzz::check(loaded == (usable ? *parsed : default_project_config()),
              "load_project_config reads the file or falls back to the defaults");
  const auto kept = read_file(file);
  fuzz::check(kept && *kept == text, "the project file is left as it was");
  return 0;
}
