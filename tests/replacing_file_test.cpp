// The programs' one way to replace a file: whole or not at all, with the permissions a file
// there should have, and no temporary file left behind in any outcome.
#include "tools/files/replacing_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sheet_process.h"

namespace {

using orinfiles::replace_file;
using orinfiles::ReplacingFile;
using std::string;

// Reads the whole file as raw bytes, so NUL bytes and line endings come back unchanged; a file
// that cannot be opened reads as an empty string.
string read_file(const string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const string& path, const string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Skips "." and ".." and sorts the rest, so tests can compare a folder's contents with a plain
// vector; a folder that cannot be opened gives an empty list.
std::vector<string> names_in(const string& folder) {
    std::vector<string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const string& path) {
    struct stat info {};
    // Keeps only the permission bits, including setuid, setgid and sticky, and gives 0 if stat
    // fails.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(ReplacingFile, ANewFileGetsTheUsualPermissions) {
    ScratchDir dir;
    // With umask 027, a new file made with 0666 gets 0666 & ~027 = 0640, the mode checked below;
    // the old mask is restored right after the call so later tests keep it.
    const mode_t mask = umask(027);
    // The length is given because the bytes start with NUL, where a C string would end.
    const string problem = replace_file(dir.file("new.png"), string("\0\x89PNG", 5));
    umask(mask);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read_file(dir.file("new.png")), string("\0\x89PNG", 5));
    EXPECT_EQ(mode_of(dir.file("new.png")), 0640u);
    EXPECT_EQ(names_in(dir.path), std::vector<string>{"new.png"});
}

TEST(ReplacingFile, AnOldFileIsReplacedAndKeepsItsPermissions) {
    ScratchDir dir;
    // The old content is longer than the new, so any leftover tail of old bytes would show.
    write_file(dir.file("old.csv"), "old content that is longer\n");
    // 0604 differs from what the umask would give, so finding it afterwards shows the mode came
    // from the old file.
    ASSERT_EQ(chmod(dir.file("old.csv").c_str(), 0604), 0);
    EXPECT_EQ(replace_file(dir.file("old.csv"), "new\n"), "");
    EXPECT_EQ(read_file(dir.file("old.csv")), "new\n");
    EXPECT_EQ(mode_of(dir.file("old.csv")), 0604u);
    EXPECT_EQ(names_in(dir.path), std::vector<string>{"old.csv"});
}

TEST(ReplacingFile, ALinkKeepsPointingAtTheFileItNames) {
    ScratchDir dir;
    write_file(dir.file("real.xlsx"), "old");
    ASSERT_EQ(symlink("real.xlsx", dir.file("link.xlsx").c_str()), 0);
    EXPECT_EQ(replace_file(dir.file("link.xlsx"), "new"), "");
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("link.xlsx").c_str(), &info), 0);
    // The link itself must still be a link, and the write must reach the file it names.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir.file("real.xlsx")), "new");
}

TEST(ReplacingFile, AnAbandonedFileLeavesTheTargetAndNoTemporaryFile) {
    ScratchDir dir;
    write_file(dir.file("kept.csv"), "kept");
    {
        ReplacingFile file(dir.file("kept.csv"));
        ASSERT_EQ(file.error(), "");
        // The temporary file exists from construction, so the folder holds the target and it.
        ASSERT_EQ(names_in(dir.path).size(), 2u);  // the temporary file beside the target
        write_file(file.temporary(), "half");
    }
    EXPECT_EQ(read_file(dir.file("kept.csv")), "kept");
    EXPECT_EQ(names_in(dir.path), std::vector<string>{"kept.csv"});
}

TEST(ReplacingFile, FailuresSayWhyAndLeaveNothingBehind) {
    ScratchDir dir;
    // No folder to make the temporary file in.
    const string missing = dir.file("no/such.csv");
    // Each message is "cannot write <path>: " and then the reason, ending in the system's error
    // text.
    EXPECT_EQ(replace_file(missing, "x"),
              "cannot write " + missing +
                  ": cannot make a file in its folder: " + "No such file or directory");
    // A folder in the target's place: the rename fails, the folder stays.
    ASSERT_EQ(mkdir(dir.file("folder.csv").c_str(), 0755), 0);
    EXPECT_EQ(replace_file(dir.file("folder.csv"), "x"),
              "cannot write " + dir.file("folder.csv") + ": Is a directory");
    EXPECT_EQ(names_in(dir.path), std::vector<string>{"folder.csv"});
}

}  // namespace
