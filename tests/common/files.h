// Folders of a test's own, or a tool's, in the system's temporary folder, and whole files
// read and written. No GoogleTest here: the tools that run the real program use it too.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

// A new empty folder "<prefix>-XXXXXX" below `base` (the system's temporary folder when
// empty); "" when none can be made.
inline std::string MakeTempDir(const std::string& prefix = "tolvane", const std::string& base = {}) {
  std::string templ =
      ((base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base)) / (prefix + "-XXXXXX"))
          .string();
#ifdef _WIN32
  // No mkdtemp: the first of a few names that create_directory makes anew.
  templ.resize(templ.size() - 6);
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string name = templ + std::to_string((std::random_device()() ^ n) % 1000000);
    std::error_code ec;
    if (std::filesystem::create_directory(name, ec)) return name;
  }
  return {};
#else
  char* made = ::mkdtemp(templ.data());
  return made ? std::string(made) : std::string();
#endif
}

// A folder of its own, removed with the object (also after a test took away its write
// permission).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tolvane") : path_(MakeTempDir(prefix)) {
    if (path_.empty()) throw std::runtime_error("no temporary folder");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  // A writable copy of `source` in the folder, under its own name unless `name` is given.
  std::string CopyIn(const std::string& source, const std::string& name = {}) const {
    const std::string copy = File(name.empty() ? std::filesystem::path(source).filename().string() : name);
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return copy;
  }
  // A file of these bytes in the folder; its path.
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::string file = File(name);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

// The bytes of a file, or nothing when it cannot be read.
inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadFile(const std::string& path) { return ReadBytes(path).value_or(std::string()); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Like WriteBytes, creating the folders on the way.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteBytes(path, bytes);
}

}  // namespace tolvane::testing
