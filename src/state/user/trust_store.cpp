#include "state/user/trust_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "state/disk/files.h"
#include "state/user/user_folders.h"

namespace quillmoor {

namespace {

constexpr const char* kFileName = "trust.json";
// How much of a file the digest reads: enough for any script, and a bound for a project
// that names a huge file.
constexpr std::size_t kDigestReadLimit = 64u << 20;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Sha256 {
 public:
  Sha256() : m_context(EVP_MD_CTX_new()) {
    if (m_context) EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
  }
  void add(std::string_view bytes) {
    if (m_context) EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size());
  }
  // Each part with its length first, so that no two lists of parts give the same bytes.
  void add_part(std::string_view part) {
    add(fmt::format("{}:", part.size()));
    add(part);
  }
  std::optional<std::string> hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (!m_context || EVP_DigestFinal_ex(m_context.get(), digest.data(), &size) != 1)
      return std::nullopt;
    std::string text;
    for (unsigned int i = 0; i < size; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> m_context;
};

// Adds the bytes of the regular file at `path` to `digest`; false when it is not one. The
// file is opened without waiting, so a pipe in the project cannot hold the window.
bool add_file(Sha256& digest, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    std::array<char, 64 * 1024> buffer;
    std::size_t total = 0;
    while (total < kDigestReadLimit) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      total += static_cast<std::size_t>(got);
    }
    digest.add_part(fmt::format("size {}", st.st_size));
  }
  ::close(fd);
  return regular;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of the project that `word` names, as the command runs in the project folder:
// a relative path from there, or an absolute one that lies in the project.
std::optional<std::string> project_file(const std::string& project, const std::string& word,
                                        bool bare_names) {
  if (word.empty()) return std::nullopt;
  if (word.starts_with('/')) {
    const auto real = real_location(word);
    if (!real || !is_within(*real, project)) return std::nullopt;
    return word;
  }
  if (!bare_names && word.find('/') == std::string::npos) return std::nullopt;
  return join_path(project, word);
}

// The project's own file that `command` runs: its program when that lies in the project
// (a bare program name is looked up on the PATH, never here), else the first of its
// arguments that is not an option and names a file of the project, the script an
// interpreter is given ("node scripts/x.js", "sh build.sh").
std::optional<std::string> command_file(const std::string& project,
                                        std::span<const std::string> command) {
  if (command.empty()) return std::nullopt;
  if (auto program = project_file(project, command.front(), false)) return program;
  for (const std::string& word : command.subspan(1)) {
    if (word.starts_with('-')) continue;
    if (auto file = project_file(project, word, true); file && is_regular_file(*file)) return file;
  }
  return std::nullopt;
}

std::string describe(const Error& error) {
  return error.cause.empty() ? error.text : fmt::format("{} ({})", error.text, error.cause);
}

}  // namespace

std::optional<std::string> command_digest(const std::string& project_folder,
                                          std::span<const std::string> command) {
  const auto project = real_location(project_folder);
  if (!project || !is_directory(*project)) return std::nullopt;
  Sha256 digest;
  digest.add_part("command");
  digest.add_part(fmt::format("{}", command.size()));
  for (const std::string& word : command) digest.add_part(word);
  if (const auto file = command_file(*project, command)) {
    digest.add_part("file");
    digest.add_part(*file);
    if (!add_file(digest, *file)) digest.add_part("missing");
  }
  return digest.hex();
}

std::string TrustStore::path() const {
  if (m_folder.empty()) return {};
  return join_path(m_folder, kFileName);
}

std::vector<TrustStore::Entry> TrustStore::read() const {
  const std::string file = path();
  if (file.empty()) return m_kept;
  if (!path_exists(file)) return {};
  auto text = read_file(file);
  if (!text) {
    spdlog::warn("{} could not be read, so no project is trusted: {}", file,
                 describe(text.error()));
    return {};
  }
  try {
    const nlohmann::json json = nlohmann::json::parse(*text);
    const nlohmann::json& projects = json.at("projects");
    if (!projects.is_object()) throw std::runtime_error("\"projects\" is not an object");
    std::vector<Entry> entries;
    for (const auto& [project, answer] : projects.items())
      entries.push_back({.project = project,
                         .command = answer.at("command").get<std::vector<std::string>>(),
                         .digest = answer.at("digest").get<std::string>(),
                         .run = answer.at("run").get<bool>()});
    return entries;
  } catch (const std::exception& e) {
    spdlog::warn("{} is damaged, so no project is trusted until the next answer: {}", file,
                 e.what());
    return {};
  }
}

Done TrustStore::write(const std::vector<Entry>& entries) {
  const std::string file = path();
  if (file.empty()) {
    m_kept = entries;
    return {};
  }
  nlohmann::ordered_json projects = nlohmann::ordered_json::object();
  for (const Entry& entry : entries)
    projects[entry.project] = {
        {"command", entry.command}, {"digest", entry.digest}, {"run", entry.run}};
  nlohmann::ordered_json json = {{"projects", std::move(projects)}};
  Done done = create_private_folder(m_folder);
  if (done)
    done = write_file_atomic(
        file, json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
        0600, ModeFilter::Exact);
  if (!done)
    spdlog::error("The trust answers were not saved in {}: {}", file, describe(done.error()));
  return done;
}

std::optional<bool> TrustStore::answer(const std::string& project_folder,
                                       std::span<const std::string> command) const {
  const auto project = real_location(project_folder);
  if (!project) return std::nullopt;
  const std::vector<Entry> entries = read();
  const auto entry =
      std::ranges::find_if(entries, [&](const Entry& e) { return e.project == *project; });
  if (entry == entries.end()) return std::nullopt;
  if (entry->digest != command_digest(*project, command)) return std::nullopt;
  return entry->run;
}

Done TrustStore::remember(const std::string& project_folder, std::span<const std::string> command,
                          bool run) {
  const auto project = real_location(project_folder);
  const auto digest = command_digest(project_folder, command);
  if (!project || !digest) return fail("the project folder could not be found");
  std::vector<Entry> entries = read();
  std::erase_if(entries, [&](const Entry& e) { return e.project == *project; });
  entries.push_back({.project = *project,
                     .command = {command.begin(), command.end()},
                     .digest = *digest,
                     .run = run});
  return write(entries);
}

Done TrustStore::forget(const std::string& project_folder) {
  const auto project = real_location(project_folder);
  if (!project) return {};
  std::vector<Entry> entries = read();
  if (std::erase_if(entries, [&](const Entry& e) { return e.project == *project; }) == 0) return {};
  return write(entries);
}

}  // namespace quillmoor
