/*
 * Replaces a file only once its new content is complete. The constructor resolves a symbolic link
 * to the file it names and creates an empty temporary file beside that file. The caller writes to
 * temporary(), then calls commit(), which syncs the temporary file, gives it the target's
 * permissions, renames it over the target and syncs the folder. If commit() never succeeds, the
 * destructor deletes the temporary file. replace_file() runs this whole sequence for a string of
 * bytes.
 */
#include "tools/files/replacing_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/files/file_path.h"

namespace orinfiles {

namespace {

// The process's file mode creation mask, read without changing it (umask() would, for an
// instant, for every thread).
mode_t current_umask() {
    // The status file has a line such as "Umask:\t0022"; strtol skips the tab and reads base 8,
    // giving 022. The fallback 022 applies when the file cannot be read or has no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
        }
    }
    return 022;
}

std::string sync_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const bool synced = fsync(fd) == 0;
    // errno is kept before close(), which may overwrite it.
    const int why = errno;
    close(fd);
    return synced ? "" : std::strerror(why);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& given) : given_(given), target_(given) {
    // A symbolic link keeps pointing at the file: that file is what gets replaced.
    struct stat info {};
    char resolved[PATH_MAX];
    // lstat() does not follow the link, and realpath() resolves the whole chain. When realpath()
    // fails, as for a dangling link, target_ stays the given name, so the link itself is what gets
    // replaced.
    if (lstat(given.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(given.c_str(), resolved) != nullptr) {
        target_ = resolved;
    }
    const std::string& target = target_;
    const std::size_t slash = target.rfind('/');
    // The folder keeps its trailing slash. For example, "out/a.png" gives the pattern
    // "out/.a.png.XXXXXX.tmp", and a bare "a.png" gives ".a.png.XXXXXX.tmp" in the current folder.
    // Keeping the temporary file in the target's own folder is what lets rename() move it over the
    // target.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX.tmp";
    // The 4 is the length of the ".tmp" suffix that follows the six X's that mkostemps() fills in.
    const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        error_ =
            "cannot write " + given + ": cannot make a file in its folder: " + std::strerror(errno);
        return;
    }
    // Only the name is kept; the writer opens the file again by that name.
    close(fd);
    temporary_ = pattern;
}

ReplacingFile::~ReplacingFile() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

std::string ReplacingFile::commit() {
    if (temporary_.empty()) return error_;
    struct stat info {};
    // An existing target keeps all of its mode bits. A new file gets 0666 less the umask: with
    // umask 022 that is 0644.
    const mode_t mode =
        stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~current_umask());
    // The content must reach the disk before the target's name points at it.
    std::string problem = sync_file(temporary_);
    if (problem.empty() && chmod(temporary_.c_str(), mode) != 0) problem = std::strerror(errno);
    if (problem.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) {
        problem = std::strerror(errno);
    }
    if (!problem.empty()) {
        unlink(temporary_.c_str());
        // The name is cleared so that the destructor does not unlink it a second time.
        temporary_.clear();
        return "cannot write " + given_ + ": " + problem;
    }
    temporary_.clear();
    // The rename is durable once the folder is synced; the file is in place either way.
    sync_file(folder_of(target_));
    return "";
}

std::string replace_file(const std::string& target, const std::string& bytes) {
    ReplacingFile file(target);
    if (!file.error().empty()) return file.error();
    // No O_CREAT or O_TRUNC is needed, since the constructor has already created the file and left
    // it empty.
    const int fd = open(file.temporary().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return "cannot write " + target + ": " + std::strerror(errno);
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return value of 0 counts as a failure, so the loop cannot spin without making
        // progress.
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    int why = errno;
    // An error from close() is reported only if the writes succeeded, so the errno of the first
    // failure is the one that survives.
    if (close(fd) != 0 && written) {
        written = false;
        why = errno;
    }
    // Returning here destroys `file`, which removes the temporary file.
    if (!written) return "cannot write " + target + ": " + std::strerror(why);
    return file.commit();
}

}  // namespace orinfiles
