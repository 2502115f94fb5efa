// A file that replaces its target only once it is complete: written under a temporary name in
// the target's folder, synced, then renamed over the target. Until then the target keeps its
// old content; a failure or an abandoned file removes the temporary one. The programs' one way
// to replace a file (orinsheet's exports, orinmodel's pictures); POSIX only.
#ifndef ORINLINK_TOOLS_FILES_REPLACING_FILE_H
#define ORINLINK_TOOLS_FILES_REPLACING_FILE_H

#include <string>

namespace orinfiles {

class ReplacingFile {
public:
    // Makes the temporary file (".NAME.XXXXXX.tmp" beside the target, empty); error() tells
    // why when it could not.
    explicit ReplacingFile(const std::string& target);
    // Removes the temporary file unless commit() has put it in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& error() const { return error_; }
    // Where to write; empty when it could not be made.
    const std::string& temporary() const { return temporary_; }
    // Syncs the written file, gives it the target's permissions (or the usual ones for a new
    // file), renames it over the target and syncs the folder. Returns an empty text on success,
    // else why not; the target is then untouched and the temporary file gone.
    std::string commit();

private:
    std::string given_;   // the target as named, for messages
    std::string target_;  // the file that is replaced (a link's target for a link)
    std::string temporary_;
    std::string error_;
};

// Writes `bytes` to `target` whole or not at all, through a ReplacingFile. Returns an empty
// text on success, else "cannot write TARGET: why".
std::string replace_file(const std::string& target, const std::string& bytes);

}  // namespace orinfiles

#endif
