// The temporary copies of a model load: their names, the command lines they stand for, their
// expansion, and that no file the library did not make is read, written over or removed.
#include "model_io/gzip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orinlink/orlk.h"
#include "platform/os.h"
#include "tests/support/model_files.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

using Lines = std::vector<std::string>;
namespace gz = orlk::gzip_file;

// Records the command lines that the file operations stand for.
class Trace {
public:
    Trace() {
        orlk::os::set_command_trace([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~Trace() { orlk::os::set_command_trace(nullptr); }
    Lines lines;
};

TEST(TemporaryNames, FollowTheLastBackslashAndTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        std::optional<std::pair<std::string, std::string>> names;  // compressed, expanded
    };
    const Case cases[] = {
        {"C:\\models\\cube.xv3", {{"C:\\models\\cube_tmp.xv3.gz", "C:\\models\\cube_tmp.xv3"}}},
        {"C:\\x\\a.b.xv3", {{"C:\\x\\a.b_tmp.xv3.gz", "C:\\x\\a.b_tmp.xv3"}}},
        {"C:\\m\\cube.xv3.gz", {{"C:\\m\\cube.xv3_tmp.gz.gz", "C:\\m\\cube.xv3_tmp.gz"}}},
        {"\\.x", {{"\\_tmp.x.gz", "\\_tmp.x"}}},
        {"C:\\my.dir\\model", std::nullopt},
        {"cube.xv3", std::nullopt},
        {"", std::nullopt},
        {"C:\\models\\", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<gz::TemporaryNames> names = gz::temporary_names(c.path);
        ASSERT_EQ(names.has_value(), c.names.has_value()) << c.path;
        if (!names) continue;
        EXPECT_EQ(names->compressed, c.names->first) << c.path;
        EXPECT_EQ(names->expanded, c.names->second) << c.path;
    }
}

TEST(Ungzip, ReportsTheCommandLinesOfTheOriginalInOrder) {
    // Nothing exists at this path: the copy fails, the naming and the trace are the same.
    Trace trace;
    ORLK orlk;
    char path[] = "C:\\models\\cube.xv3";
    const std::string expanded = orlk.ungzip(path);
    EXPECT_EQ(expanded, "C:\\models\\cube_tmp.xv3");
    orlk.del(expanded);
    EXPECT_EQ(trace.lines,
              (Lines{"copy C:\\models\\cube.xv3 C:\\models\\cube_tmp.xv3.gz",
                     "gzip -d C:\\models\\cube_tmp.xv3.gz", "del C:\\models\\cube_tmp.xv3"}));
    EXPECT_FALSE(orlk::os::file_exists("C:\\models\\cube_tmp.xv3.gz"));
}

TEST(Ungzip, RunsNothingWithoutABackslashOrADotInTheFileName) {
    TempDir dir("my.dir");
    dir.write("model", xv3gen::gzip("<Shell>\n"));
    for (const std::string& path : {dir.library_path("model"), std::string("cube.xv3")}) {
        Trace trace;
        ORLK orlk;
        EXPECT_EQ(orlk.ungzip(std::string(path).data()), "") << path;
        EXPECT_TRUE(trace.lines.empty()) << path;
    }
    EXPECT_EQ(dir.files(), (Lines{"model"}));
    EXPECT_EQ(ORLK().ungzip(nullptr), "");
}

TEST(Ungzip, ExpandsACopyBesideTheFileAndDelRemovesIt) {
    TempDir dir;
    const std::string text = xv3gen::cube(1.0);
    const std::string compressed = xv3gen::gzip(text);
    dir.write("cube.xv3", compressed);
    Trace trace;
    ORLK orlk;
    const std::string path = dir.library_path("cube.xv3");
    const std::string expanded = orlk.ungzip(std::string(path).data());

    EXPECT_EQ(expanded, dir.library_path("cube_tmp.xv3"));
    EXPECT_EQ(dir.files(), (Lines{"cube.xv3", "cube_tmp.xv3"}));
    EXPECT_EQ(read_bytes(dir.native("cube_tmp.xv3")), text);
    EXPECT_EQ(read_bytes(dir.native("cube.xv3")), compressed);
    orlk.del(expanded);
    EXPECT_EQ(dir.files(), (Lines{"cube.xv3"}));
    EXPECT_EQ(trace.lines,
              (Lines{"copy " + path + " " + dir.library_path("cube_tmp.xv3.gz"),
                     "gzip -d " + dir.library_path("cube_tmp.xv3.gz"), "del " + expanded}));
}

TEST(Ungzip, APathWithBlanksIsOneFileAndRunsNothingElse) {
    TempDir dir("my models");
    dir.write("a b.xv3", xv3gen::gzip("x\n"));
    Trace trace;
    const std::string path = dir.library_path("a b.xv3");
    const gz::Expansion expansion = gz::expand_copy(path);
    EXPECT_TRUE(expansion.expanded);
    EXPECT_EQ(read_bytes(dir.native("a b_tmp.xv3")), "x\n");
    ASSERT_EQ(trace.lines.size(), 2u);
    // The original's unquoted command line: a command interpreter would have split it.
    EXPECT_EQ(trace.lines[0], "copy " + path + " " + dir.library_path("a b_tmp.xv3.gz"));
    EXPECT_NE(trace.lines[0].find("my models"), std::string::npos);
    EXPECT_EQ(dir.files(), (Lines{"a b.xv3", "a b_tmp.xv3"}));
}

TEST(Ungzip, FailedExpansionsLeaveNoTemporaryFile) {
    const std::string gz = xv3gen::gzip(xv3gen::grid(3, 3));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain text", "<Shell>\n</Shell>\n"},
        {"empty file", ""},
        {"cut-off stream", gz.substr(0, gz.size() / 2)},
        {"header only", gz.substr(0, 10)},
        {"damaged data", gz.substr(0, 12) + std::string(40, '\x55') + gz.substr(52)},
        {"damaged check sum",
         gz.substr(0, gz.size() - 8) + "\x01\x02\x03\x04" + gz.substr(gz.size() - 4)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("m.xv3", c.bytes);
        const gz::Expansion expansion = gz::expand_copy(dir.library_path("m.xv3"));
        EXPECT_FALSE(expansion.expanded) << c.what;
        EXPECT_EQ(expansion.path, dir.library_path("m_tmp.xv3")) << c.what;
        EXPECT_EQ(dir.files(), (Lines{"m.xv3"})) << c.what;
    }
}

// A name in the way is refused, never overwritten or removed: the expansion names every file
// that holds a temporary name, and ungzip hands back the empty text rather than the name of a
// file it did not make (a del of it would remove somebody else's file).
TEST(Ungzip, NeverTouchesFilesThatHoldTheTemporaryNames) {
    const std::string model = xv3gen::gzip("new\n");
    const std::vector<Lines> cases = {
        {"cube_tmp.xv3"}, {"cube_tmp.xv3.gz"}, {"cube_tmp.xv3", "cube_tmp.xv3.gz"}};
    for (const Lines& taken : cases) {
        const std::string what = taken.back() + (taken.size() > 1 ? " and more" : "");
        TempDir dir;
        dir.write("cube.xv3", model);
        Lines inTheWay;
        for (const std::string& name : taken) {
            dir.write(name, "somebody else's file\n");
            inTheWay.push_back(dir.library_path(name));
        }
        Lines expectedFiles = taken;
        expectedFiles.insert(expectedFiles.begin(), "cube.xv3");
        Trace trace;
        const gz::Expansion expansion = gz::expand_copy(dir.library_path("cube.xv3"));
        EXPECT_FALSE(expansion.expanded) << what;
        EXPECT_EQ(expansion.outcome, gz::Outcome::InTheWay) << what;
        EXPECT_EQ(expansion.path, "") << what;
        Lines told = expansion.inTheWay;
        std::sort(told.begin(), told.end());
        std::sort(inTheWay.begin(), inTheWay.end());
        EXPECT_EQ(told, inTheWay) << what;
        EXPECT_EQ(trace.lines.size(), 2u) << what;
        std::string path = dir.library_path("cube.xv3");
        EXPECT_EQ(ORLK().ungzip(path.data()), "") << what;
        EXPECT_EQ(dir.files(), expectedFiles) << what;
        for (const std::string& name : taken) {
            EXPECT_EQ(read_bytes(dir.native(name)), "somebody else's file\n") << what;
        }
    }
}

// A directory that holds a temporary name is in the way too.
TEST(Ungzip, ADirectoryUnderATemporaryNameIsInTheWay) {
    TempDir dir;
    dir.write("cube.xv3", xv3gen::gzip("new\n"));
    std::filesystem::create_directory(dir.native("cube_tmp.xv3"));
    const gz::Expansion expansion = gz::expand_copy(dir.library_path("cube.xv3"));
    EXPECT_EQ(expansion.outcome, gz::Outcome::InTheWay);
    EXPECT_EQ(expansion.inTheWay, (Lines{dir.library_path("cube_tmp.xv3")}));
    EXPECT_EQ(dir.files(), (Lines{"cube.xv3"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.native("cube_tmp.xv3")));
}

TEST(Ungzip, AMissingFileCreatesNothing) {
    TempDir dir;
    const gz::Expansion expansion = gz::expand_copy(dir.library_path("gone.xv3"));
    EXPECT_FALSE(expansion.expanded);
    EXPECT_TRUE(dir.files().empty());
}

// Runs gunzip on the bytes through real files.
std::optional<std::string> gunzip_bytes(const std::string& bytes) {
    TempDir dir;
    dir.write("in", bytes);
    std::FILE* in = std::fopen(dir.native("in").string().c_str(), "rb");
    std::FILE* out = std::fopen(dir.native("out").string().c_str(), "wb");
    const bool ok = gz::gunzip(in, out);
    std::fclose(in);
    std::fclose(out);
    if (!ok) return std::nullopt;
    return read_bytes(dir.native("out"));
}

TEST(Gunzip, ExpandsAsGzipDoes) {
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i * 7919 % 10007) + ' ';
    const std::string a = xv3gen::gzip("first\n"), b = xv3gen::gzip("second\n");
    EXPECT_EQ(gunzip_bytes(xv3gen::gzip(large)), large);
    EXPECT_EQ(gunzip_bytes(xv3gen::gzip("")), "");
    EXPECT_EQ(gunzip_bytes(a + b), "first\nsecond\n");
    EXPECT_EQ(gunzip_bytes(a + std::string(5, '\0')), "first\n");  // trailing bytes ignored
    EXPECT_EQ(gunzip_bytes("plain"), std::nullopt);
    EXPECT_EQ(gunzip_bytes(""), std::nullopt);
    EXPECT_EQ(gunzip_bytes(a + b.substr(0, 15)), std::nullopt);
}

// The default limits: at most 64 GiB, and 5% of the file system left free.
TEST(ExpansionLimits, DefaultToSixtyFourGibibytesAndFivePercentFree) {
    const gz::Limits limits;
    EXPECT_EQ(limits.maxBytes, std::uint64_t{64} * 1024 * 1024 * 1024);
    EXPECT_EQ(limits.keepFreePercent, 5u);
    TempDir dir;
    orlk::os::DiskSpace space;
    ASSERT_TRUE(orlk::os::disk_space(dir.library_path() + "\\", space));
    EXPECT_GT(space.total, 0u);
    EXPECT_LE(space.available, space.total);
}

// The expansion stops cleanly, leaving no temporary file, when the expanded copy would exceed
// the size limit or leave less than 5% of its file system free, measured before the first byte
// and during the expansion. The measure here is a file system of 100 MiB whose free space
// shrinks with what the directory holds beyond the model (and with what another writer takes).
TEST(ExpansionLimits, StopCleanlyAtTheLimits) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    std::string text;
    for (int i = 0; text.size() < 3 * kMiB; ++i) text += std::to_string(i) + " 0.5 0.25\n";
    const std::uint64_t size = text.size();
    const std::string model = xv3gen::gzip(text);
    // Both temporary copies stand during the expansion. What stdio still buffers is not on the
    // disk yet, so the measure may lag by a few KiB: the cases near 5% keep a margin.
    const std::uint64_t copies = size + model.size();
    constexpr std::uint64_t kMargin = 64 * 1024;
    struct Case {
        const char* what;
        std::uint64_t maxBytes;
        std::uint64_t freeBefore;   // free bytes of the 100 MiB before the load
        std::uint64_t otherWriter;  // bytes another writer takes after the first measure
        bool known;                 // whether the system tells the free space
        gz::Outcome outcome;
    };
    const Case cases[] = {
        {"well within the limits", gz::Limits::kMaxBytes, 50 * kMiB, 0, true,
         gz::Outcome::Expanded},
        {"exactly the size limit", size, 50 * kMiB, 0, true, gz::Outcome::Expanded},
        {"one byte over the size limit", size - 1, 50 * kMiB, 0, true, gz::Outcome::NoSpace},
        {"leaves 5% free and a little", gz::Limits::kMaxBytes, 5 * kMiB + copies + kMargin, 0, true,
         gz::Outcome::Expanded},
        {"would leave a little less than 5% free", gz::Limits::kMaxBytes,
         5 * kMiB + copies - kMargin, 0, true, gz::Outcome::NoSpace},
        {"less than 5% free before", gz::Limits::kMaxBytes, 4 * kMiB, 0, true,
         gz::Outcome::NoSpace},
        {"another writer fills the disk meanwhile", gz::Limits::kMaxBytes, 10 * kMiB, 4 * kMiB,
         true, gz::Outcome::NoSpace},
        {"free space unknown", gz::Limits::kMaxBytes, 0, 0, false, gz::Outcome::Expanded},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("m.xv3", model);
        int measures = 0;
        gz::Limits limits;
        limits.maxBytes = c.maxBytes;
        limits.diskSpace = [&](std::string_view directory, orlk::os::DiskSpace& space) {
            EXPECT_EQ(directory, dir.library_path() + "\\") << c.what;
            if (!c.known) return false;
            std::uint64_t used = measures++ > 0 ? c.otherWriter : 0;
            for (const std::string& file : dir.files()) {
                if (file != "m.xv3") used += std::filesystem::file_size(dir.native(file));
            }
            space.total = 100 * kMiB;
            space.available = c.freeBefore > used ? c.freeBefore - used : 0;
            return true;
        };
        const gz::Expansion expansion = gz::expand_copy(dir.library_path("m.xv3"), limits);
        EXPECT_EQ(expansion.outcome, c.outcome) << c.what;
        EXPECT_EQ(expansion.expanded, c.outcome == gz::Outcome::Expanded) << c.what;
        EXPECT_EQ(expansion.path, dir.library_path("m_tmp.xv3")) << c.what;
        if (c.outcome == gz::Outcome::Expanded) {
            EXPECT_EQ(dir.files(), (Lines{"m.xv3", "m_tmp.xv3"})) << c.what;
            EXPECT_TRUE(read_bytes(dir.native("m_tmp.xv3")) == text) << c.what;
        } else {
            EXPECT_EQ(dir.files(), (Lines{"m.xv3"})) << c.what;
        }
    }
}

}  // namespace
