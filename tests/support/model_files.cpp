/*
 * Creates uniquely named scratch directories under the system's temporary directory and removes
 * each one whole when its TempDir goes. Names given in the library's backslash form are turned
 * into native paths before files are written, and listings come back relative, with slashes and
 * sorted.
 */
#include "tests/support/model_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& leaf) {
    // Shared by every TempDir in the process, so two made in the same clock tick still get
    // different names.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("orinlink-test-" + std::to_string(stamp) + "-" +
                                         std::to_string(counter++) + "-" + std::to_string(attempt));
        // create_directory returns false when the name already exists, so the loop tries new names
        // until it makes a directory of its own.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
    // With a leaf, path_ points one level below the unique directory, as in
    // orinlink-test-123-0-0/models.
    if (!leaf.empty()) {
        path_ /= leaf;
        fs::create_directory(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Climbs from path_ to the orinlink-test- directory, so the constructor's leaf goes together
    // with its parent; errors are ignored so the destructor never throws.
    fs::path root = path_;
    while (root.filename().string().rfind("orinlink-test-", 0) != 0) root = root.parent_path();
    fs::remove_all(root, ignored);
}

fs::path TempDir::native(const std::string& name) const {
    std::string relative = name;
    // std::filesystem reads a slash as a separator on every platform: "sub\\a.txt" becomes
    // path_/sub/a.txt.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return path_ / fs::path(relative);
}

std::string TempDir::library_path(const std::string& name) const {
    return library_path() + "\\" + name;
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    const fs::path file = native(name);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TempDir::files() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        if (entry.is_regular_file())
            result.push_back(entry.path().lexically_relative(path_).generic_string());
    }
    // Directory iteration order is unspecified; sorting makes listings compare the same on every
    // run.
    std::sort(result.begin(), result.end());
    return result;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
