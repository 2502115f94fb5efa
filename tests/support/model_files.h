// Temporary directories and model files for the reader's tests.
#ifndef ORINLINK_TESTS_MODEL_FILES_H
#define ORINLINK_TESTS_MODEL_FILES_H

#include <filesystem>
#include <string>
#include <vector>

// A new empty directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    explicit TempDir(const std::string& leaf = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as the library names it (its base directory).
    std::string library_path() const { return path_.string(); }
    // `name` (backslash-separated, relative) as the library names it: the directory, a
    // backslash and the name.
    std::string library_path(const std::string& name) const;
    std::filesystem::path native(const std::string& name) const;

    // Writes the bytes to `name` (backslash-separated), creating its subdirectories.
    void write(const std::string& name, const std::string& bytes) const;
    // The files below the directory, as relative paths with slashes, sorted.
    std::vector<std::string> files() const;

private:
    std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& path);

#endif
