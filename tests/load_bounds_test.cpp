// Loads that run out of memory or would pass their record bound: they end like any failed load
// (the error block, null, the partial model released, nothing chained to the next model,
// nothing left beside the file), and no exception leaves an exported call.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/record_chunks.h"
#include "orinlink/orlk.h"
#include "tests/support/capture.h"
#include "tests/support/load_texts.h"
#include "tests/support/model_files.h"
#include "tests/support/session.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

using Lines = std::vector<std::string>;

Lines split(const std::string& text) {
    Lines lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_.empty()) {
            unsetenv(name_);
        } else {
            setenv(name_, old_.c_str(), 1);
        }
    }

private:
    const char* name_;
    std::string old_;
};

// The address space the process takes now (VmSize), in bytes.
[[maybe_unused]] std::size_t address_space_in_use() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb * 1024;
}

class LoadBounds : public ::testing::Test {
protected:
    void SetUp() override {
        use_locale("C");
        orlk.baseDirectory = dir.library_path();
        orlk.setMessageMode(ORLK::MESSAGE_OFF);
    }

    _tagModel* load(const std::string& name, Lines& out) {
        StdoutCapture capture;
        _tagModel* model = orlk.OLKReadXV3(std::string(name).data());
        out = split(capture.finish());
        return model;
    }

    TempDir dir;
    ORLK orlk;
};

// Memory bombs: texts whose every few bytes make a record (empty point lines, one-corner faces,
// empty material lines), compressed to almost nothing. Under a limit of 8 MiB each stops with
// its line and the error block; the model loaded before stays the newest, and the next load is
// chained to it alone.
TEST_F(LoadBounds, BombsStopAtTheBoundAsAFailedLoad) {
    std::string faces = "<Shell>\n<XYZ>\n0 0 0\n</XYZ>\n<Faces>\n";
    for (int i = 0; i < 400000; ++i) faces += "<Face ix=\"0\"/>\n";
    faces += "</Faces>\n</Shell>\n";
    std::string materials = "<Materials>\n";
    materials.append(400000, '\n');
    materials += "</Materials>\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty point lines", xv3gen::empty_point_lines(400000)},
        {"one-corner faces", faces},
        {"empty material lines", materials},
    };
    dir.write("small.xv3", xv3gen::gzip(xv3gen::cube(1.0)));
    Lines out;
    _tagModel* before = load("small.xv3", out);
    ASSERT_NE(before, nullptr);
    const ScopedEnv limit("ORINLINK_MODEL_MEMORY_LIMIT", "8M");
    for (const Case& c : cases) {
        dir.write("bomb.xv3", xv3gen::gzip(c.text));
        EXPECT_EQ(load("bomb.xv3", out), nullptr) << c.what;
        const Lines expected = {"// ---",
                                "// Message from ORLK.",
                                "// " + dir.library_path("bomb.xv3") + kExpanding,
                                "// ---",
                                "// " + dir.library_path("bomb.xv3") + kOverBound,
                                "// ---",
                                kErrorHeading,
                                "// ",
                                "// " + kUnreadable,
                                "// ---"};
        EXPECT_EQ(out, expected) << c.what;
        EXPECT_EQ(currentModel, before) << c.what;
        EXPECT_EQ(dir.files(), (Lines{"bomb.xv3", "small.xv3"})) << c.what;
    }
    _tagModel* after = load("small.xv3", out);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->next, before);
    orlk.OLFreeModel(after);
    orlk.OLFreeModel(before);
}

// The bound counts per load: a model within it loads, and the bound is taken from the variable
// at each load (a K, M or G suffix, or a plain byte count).
TEST_F(LoadBounds, AModelWithinTheBoundLoads) {
    dir.write("grid.xv3", xv3gen::gzip(xv3gen::triangle_grid(60, 60)));
    for (const char* value : {"64M", "67108864", "65536k", "1G", "not a number"}) {
        const ScopedEnv limit("ORINLINK_MODEL_MEMORY_LIMIT", value);
        Lines out;
        _tagModel* model = load("grid.xv3", out);
        EXPECT_NE(model, nullptr) << value;
        orlk.OLFreeModel(model);
    }
    const ScopedEnv limit("ORINLINK_MODEL_MEMORY_LIMIT", "2M");
    Lines out;
    EXPECT_EQ(load("grid.xv3", out), nullptr);
    EXPECT_EQ(dir.files(), (Lines{"grid.xv3"}));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLK_UNDER_SANITIZER 1
#endif
#endif

// Under an address-space limit the system runs out of memory before the bound: the load still
// ends as a failed load. In a child process, whose limit the test sets; the child also makes
// records one by one through the exported calls until one fails, which it does without
// throwing and without losing the list it adds to. The sanitizers reserve address space of their
// own, so they skip this.
TEST_F(LoadBounds, OutOfMemoryUnderAnAddressSpaceLimitEndsAsAFailedLoad) {
#if defined(ORLK_UNDER_SANITIZER)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    dir.write("big.xv3", xv3gen::gzip(xv3gen::empty_point_lines(3000000)));
    dir.write("small.xv3", xv3gen::gzip(xv3gen::cube(1.0)));
    const std::string log = (dir.path() / "child.log").string();
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen(log.c_str(), "w", stdout) == nullptr) _exit(10);
        Lines out;
        _tagModel* before = load("small.xv3", out);
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        // From no room for the expansion's thread to room for half the points (216 MB).
        for (const std::size_t more : {1u << 20, 4u << 20, 16u << 20, 64u << 20, 100u << 20}) {
            rlimit tight = old;
            tight.rlim_cur = address_space_in_use() + more;
            if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(11);
            _tagModel* big = orlk.OLKReadXV3(std::string("big.xv3").data());
            if (big != nullptr) _exit(12);
            if (currentModel != before) _exit(13);
            if (setrlimit(RLIMIT_AS, &old) != 0) _exit(11);
        }
        rlimit tight = old;
        tight.rlim_cur = address_space_in_use() + (64u << 20);
        if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(11);
        // Records made one at a time until the memory runs out: no exception, and the call that
        // fails gives the list's head as it was, so the list keeps every point made.
        _tagShell* shell = orlk.OLAddShell(before);
        before->shells = shell;
        int made = 0;
        for (;; ++made) {
            _tagPoint* const head = shell->points;
            shell->points = orlk.OLAddPoint(shell, 0, 0, 0);
            if (shell->points == head) break;
            if (made > 100000000) _exit(14);
        }
        int kept = 0;
        for (_tagPoint* p = shell->points; p != nullptr; p = p->next) ++kept;
        if (made == 0 || kept != made) _exit(16);
        setrlimit(RLIMIT_AS, &old);
        _tagModel* after = orlk.OLKReadXV3(std::string("small.xv3").data());
        if (after == nullptr || after->next != before) _exit(15);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Lines out = split(read_bytes(dir.path() / "child.log"));
    // Each big load ends with the error block, whichever allocation failed first, or the bound
    // (half of what the limit leaves) stopped it before.
    int errors = 0;
    for (std::size_t i = 0; i + 2 < out.size(); ++i) {
        if (out[i] == kErrorHeading && out[i + 2] == "// " + kUnreadable) ++errors;
    }
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(dir.files(), (Lines{"big.xv3", "child.log", "small.xv3"}));
#endif
}

}  // namespace
