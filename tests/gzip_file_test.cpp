// The temporary copies of a model load: their names, the command lines they stand for, their
// expansion, and that no file the library did not make is read, written over or removed.
#include "model_io/gzip_file.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(Ungzip, NeverTouchesFilesThatHoldTheTemporaryNames) {
    const std::string model = xv3gen::gzip("new\n");
    for (const char* taken : {"cube_tmp.xv3", "cube_tmp.xv3.gz"}) {
        TempDir dir;
        dir.write("cube.xv3", model);
        dir.write(taken, "somebody else's file\n");
        Trace trace;
        const gz::Expansion expansion = gz::expand_copy(dir.library_path("cube.xv3"));
        EXPECT_FALSE(expansion.expanded) << taken;
        EXPECT_EQ(dir.files(), (Lines{"cube.xv3", taken})) << taken;
        EXPECT_EQ(read_bytes(dir.native(taken)), "somebody else's file\n") << taken;
        EXPECT_EQ(trace.lines.size(), 2u) << taken;
    }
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

}  // namespace
