// The XV3 reader: loads of real gzip files from a temporary directory, the console lines and
// command lines of a load, the state machine's rules, and the fgets-style line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "platform/os.h"
#include "tests/support/capture.h"
#include "tests/support/load_texts.h"
#include "tests/support/model_files.h"
#include "tests/support/model_lists.h"
#include "tests/support/session.h"
#include "tools/xv3gen/xv3gen.h"

#if !defined(_WIN32)
#include <iconv.h>
#include <sys/stat.h>
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

using Lines = std::vector<std::string>;

// The four-line block printed for an informational message.
Lines message_lines(const std::string& text) {
    return {"// ---", "// Message from ORLK.", "// " + text, "// ---"};
}
// The five-line error block: a heading, an empty "// " line, then the text.
Lines error_lines(const std::string& text) {
    return {"// ---", kErrorHeading, "// ", "// " + text, "// ---"};
}
Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Point indices of a face's corners, in the order corners() yields them.
std::vector<int> corner_points(_tagFace* face) {
    std::vector<int> result;
    for (_tagEdge* e : corners(face)) result.push_back(e->point->index);
    return result;
}

// Everything a model holds, as text, to compare two loads.
std::string dump(_tagModel* model) {
    // Doubles use %.17g so two loads compare exactly. snprintf cuts any piece longer than 159
    // bytes. Absent references print as "-", and an edge's missing uv prints as -1.
    std::string out;
    char buffer[160];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(buffer, sizeof buffer, format, values...);
        out += buffer;
    };
    auto text = [](const char* s) { return s != nullptr ? s : "(null)"; };
    add("model %s\n", text(model->name));
    for (_tagTexture* t : in_file_order(model->textures)) {
        add("texture %s %s\n", text(t->id), text(t->path));
    }
    for (_tagMaterial* m : in_file_order(model->materials)) {
        add("material %s %.17g %.17g %.17g %.17g\n", text(m->id), m->diffuse->r, m->alpha,
            m->shininess, m->ambientIntensity);
    }
    for (_tagShell* shell : in_file_order(model->shells)) {
        add("shell %d %d\n", shell->index, shell->notLattice);
        for (_tagPoint* p : in_file_order(shell->points)) {
            add(" p %d %.17g %.17g %.17g %g\n", p->index, p->x, p->y, p->z, p->rounding);
        }
        for (_tagUV* t : in_file_order(shell->uvs))
            add(" t %d %.17g %.17g\n", t->index, t->u, t->v);
        for (_tagFaces* group : in_file_order(shell->faceGroups)) {
            add(" group %s %s\n", group->material ? text(group->material->id) : "-",
                group->texture ? text(group->texture->id) : "-");
            for (_tagFace* face : in_file_order(group->faces)) {
                add("  face %d n %.17g %.17g %.17g\n", face->index, face->normal->x,
                    face->normal->y, face->normal->z);
                for (_tagEdge* e : corners(face)) {
                    add("   %d %d %d %g\n", e->point->index, e->uv ? e->uv->index : -1,
                        e->mate != nullptr, e->rounding);
                }
            }
        }
    }
    return out;
}

// A shell with four points and two triangles on the edge 0-1.
const char* kTriangles =
    "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n</XYZ>\n"
    "<Faces>\n<Face ix=\"0 1 2\"/>\n<Face ix=\"1 0 3\"/>\n</Faces>\n</Shell>\n";

class Reader : public ::testing::Test {
protected:
    // Names given to OLKReadXV3 resolve inside the temporary directory. Every command line the OS
    // layer runs is appended to trace.
    void SetUp() override {
        use_locale("C");
        orlk.baseDirectory = dir.library_path();
        orlk.setMessageMode(ORLK::MESSAGE_OFF);
        orlk::os::set_command_trace([this](std::string_view line) { trace.emplace_back(line); });
    }
    void TearDown() override {
        // The hook is cleared before trace is destroyed. The models this fixture loaded are freed
        // newest first, the reverse of their load order.
        orlk::os::set_command_trace(nullptr);
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) orlk.OLFreeModel(*it);
    }

    struct Load {
        _tagModel* model;
        Lines out;
    };
    Load load(const std::string& name) {
        StdoutCapture capture;
        // std::string(name).data() hands the reader a writable copy. Only successful loads are
        // kept for TearDown.
        _tagModel* model = orlk.OLKReadXV3(std::string(name).data());
        if (model != nullptr) loaded.push_back(model);
        return {model, split_lines(capture.finish())};
    }
    // Writes the text gzip-compressed under `name` and loads it; the load must succeed.
    _tagModel* load_text(const std::string& text, const std::string& name = "m.xv3") {
        dir.write(name, xv3gen::gzip(text));
        Load result = load(name);
        EXPECT_NE(result.model, nullptr) << text;
        return result.model;
    }
    // The three commands of a successful load. The library path ".../m.xv3" gives "copy .../m.xv3
    // .../m_tmp.xv3.gz", "gzip -d .../m_tmp.xv3.gz" and "del .../m_tmp.xv3". The name must contain
    // a dot, or substr(npos) throws.
    Lines load_trace(const std::string& name) {
        const std::string path = dir.library_path(name);
        const std::size_t dot = path.rfind('.');
        const std::string expanded = path.substr(0, dot) + "_tmp" + path.substr(dot);
        return {"copy " + path + " " + expanded + ".gz", "gzip -d " + expanded + ".gz",
                "del " + expanded};
    }

    // `orlk` is a fresh session per test, separate from the shared session(). `loaded` lists the
    // models to free.
    TempDir dir;
    ORLK orlk;
    Lines trace;
    std::vector<_tagModel*> loaded;
};

TEST_F(Reader, LoadsAModelNamedByTheLastComponentOfItsPath) {
    // The backslash puts the file in a subdirectory "sub", as files() shows. The model's name is
    // the part after the last backslash.
    dir.write("sub\\cube.xv3", xv3gen::gzip(xv3gen::cube(2.0)));
    _tagModel* before = currentModel;
    const Load result = load("sub\\cube.xv3");
    ASSERT_NE(result.model, nullptr);
    EXPECT_STREQ(result.model->name, "cube.xv3");
    EXPECT_EQ(result.out, message_lines(dir.library_path("sub\\cube.xv3") + kExpanding));
    EXPECT_EQ(trace, load_trace("sub\\cube.xv3"));
    EXPECT_EQ(dir.files(), (Lines{"sub/cube.xv3"}));
    // A new model becomes currentModel and links to the one that was current before it.
    EXPECT_EQ(currentModel, result.model);
    EXPECT_EQ(result.model->next, before);

    ASSERT_NE(result.model->shells, nullptr);
    _tagShell* shell = result.model->shells;
    EXPECT_EQ(shell->next, nullptr);
    // The generated cube loads as 8 points, 3 face groups and 3 materials. Every corner has a mate
    // and a normal.
    EXPECT_EQ(in_file_order(shell->points).size(), 8u);
    EXPECT_EQ(in_file_order(shell->faceGroups).size(), 3u);
    EXPECT_EQ(in_file_order(result.model->materials).size(), 3u);
    for (_tagFaces* group : in_file_order(shell->faceGroups)) {
        for (_tagFace* face = group->faces; face != nullptr; face = face->next) {
            ASSERT_NE(face->normal, nullptr);
            for (_tagEdge* e : corners(face)) {
                EXPECT_NE(e->mate, nullptr);  // a closed cube
                EXPECT_NE(e->normal, nullptr);
            }
        }
    }
}

// The expansion message appears even with messages off or set to 7, unlike the confirmations,
// which need mode 1. Gzip of an empty text still loads.
TEST_F(Reader, AnnouncesTheExpansionInEveryMessageMode) {
    dir.write("m.xv3", xv3gen::gzip(""));
    for (int mode : {ORLK::MESSAGE_OFF, ORLK::MESSAGE_ON, 7}) {
        orlk.messageMode = mode;
        const Load result = load("m.xv3");
        EXPECT_NE(result.model, nullptr);
        EXPECT_EQ(result.out, message_lines(dir.library_path("m.xv3") + kExpanding)) << mode;
    }
}

TEST_F(Reader, ModelsOfOneProcessFormAChainFromTheNewest) {
    _tagModel* first = load_text("");
    _tagModel* second = load_text("");
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(currentModel, second);
}

// A missing name, even one without a dot, gets the not-found block. No command runs, no file is
// created, and both currentModel and the texture counter stay as they were.
TEST_F(Reader, AMissingFileIsReportedAndNothingRuns) {
    _tagModel* before = currentModel;
    const int numbers = nextTextureNumber;
    for (const std::string name : {"cube.xv3", "sub\\cube.xv3", "model"}) {
        const Load result = load(name);
        EXPECT_EQ(result.model, nullptr);
        EXPECT_EQ(result.out, error_lines(dir.library_path(name) + kNotFound)) << name;
    }
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ(currentModel, before);
    EXPECT_EQ(nextTextureNumber, numbers);
}

TEST_F(Reader, AFileThatDoesNotExpandIsReportedAndLeavesNoCopy) {
    const std::string gz = xv3gen::gzip(kTriangles);
    // A large model cut off after megabytes of it were expanded and read: the model begun with
    // them is taken back.
    const std::string large = xv3gen::gzip(xv3gen::triangle_grid(120, 120));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case fails in the expansion: copy and gzip -d run, the temporary copy is gone
    // afterwards, and only the original remains. The large one is cut at 3/5 of its compressed
    // bytes.
    const Case cases[] = {
        {"plain text", kTriangles},
        {"empty file", ""},
        {"cut-off stream", gz.substr(0, gz.size() - 6)},
        {"large cut-off stream", large.substr(0, large.size() * 3 / 5)},
    };
    _tagModel* before = currentModel;
    for (const Case& c : cases) {
        trace.clear();
        dir.write("m.xv3", c.bytes);
        const Load result = load("m.xv3");
        EXPECT_EQ(result.model, nullptr) << c.what;
        EXPECT_EQ(result.out, concat(message_lines(dir.library_path("m.xv3") + kExpanding),
                                     error_lines(kUnreadable)))
            << c.what;
        Lines expected = load_trace("m.xv3");
        expected.pop_back();  // nothing was read, so there is nothing to delete
        EXPECT_EQ(trace, expected) << c.what;
        EXPECT_EQ(dir.files(), (Lines{"m.xv3"})) << c.what;
    }
    // The model begun from the partly read large file is not left as current.
    EXPECT_EQ(currentModel, before);
}

// A name without a dot is found and announced, but no command runs before the unreadable error.
TEST_F(Reader, ANameWithoutADotCannotBeExpanded) {
    dir.write("model", xv3gen::gzip(kTriangles));
    const Load result = load("model");
    EXPECT_EQ(result.model, nullptr);
    EXPECT_EQ(result.out, concat(message_lines(dir.library_path("model") + kExpanding),
                                 error_lines(kUnreadable)));
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(dir.files(), (Lines{"model"}));
}

TEST_F(Reader, NeverReadsOrTouchesAFileThatHoldsATemporaryName) {
    // Each round uses its own directory, so one round's stale file cannot affect the next.
    for (const char* taken : {"m_tmp.xv3", "m_tmp.xv3.gz"}) {
        TempDir other;
        orlk.baseDirectory = other.library_path();
        other.write("m.xv3", xv3gen::gzip(""));
        other.write(taken, kTriangles);  // stale content that must not become a model
        const Load result = load("m.xv3");
        EXPECT_EQ(result.model, nullptr) << taken;
        EXPECT_EQ(result.out.back(), "// ---");
        EXPECT_EQ(result.out[result.out.size() - 2], "// " + kUnreadable) << taken;
        EXPECT_EQ(other.files(), (Lines{"m.xv3", taken})) << taken;
        // The stale file keeps its exact bytes and never becomes a model.
        EXPECT_EQ(read_bytes(other.native(taken)), kTriangles) << taken;
    }
}

// A file left under a temporary name (by an interrupted load, or anyone) is named, with the
// advice that removing it lets the model load, on a line of its own before the error block;
// once it is removed, the model loads.
TEST_F(Reader, ANameInTheWayIsToldAndRemovingItLetsTheModelLoad) {
    const std::vector<Lines> cases = {
        {"m_tmp.xv3"}, {"m_tmp.xv3.gz"}, {"m_tmp.xv3.gz", "m_tmp.xv3"}};
    for (const Lines& taken : cases) {
        TempDir other;
        orlk.baseDirectory = other.library_path();
        other.write("m.xv3", xv3gen::gzip(kTriangles));
        Lines expected = message_lines(other.library_path("m.xv3") + kExpanding);
        for (const std::string& name : taken) {
            other.write(name, "left over");
            // One line per leftover, after the expansion message. With both present, the .gz
            // name's line comes first.
            expected.push_back("// " + other.library_path(name) + kInTheWay);
        }
        expected = concat(expected, error_lines(kUnreadable));
        const Load refused = load("m.xv3");
        EXPECT_EQ(refused.model, nullptr) << taken.back();
        EXPECT_EQ(refused.out, expected) << taken.back();
        for (const std::string& name : taken) {
            EXPECT_EQ(read_bytes(other.native(name)), "left over") << name;
            std::filesystem::remove(other.native(name));
        }
        // After the leftovers are removed, the same name loads and leaves only the original
        // behind.
        const Load loaded = load("m.xv3");
        ASSERT_NE(loaded.model, nullptr) << taken.back();
        EXPECT_EQ(loaded.out, message_lines(other.library_path("m.xv3") + kExpanding));
        EXPECT_EQ(other.files(), (Lines{"m.xv3"}));
    }
}

#if !defined(_WIN32)
// The line in the way speaks the console's encoding: UTF-8 under a UTF-8 locale, the same
// text as the code-page-932 bytes otherwise (which Windows consoles always get).
TEST_F(Reader, TheNameInTheWayLineFollowsTheConsoleEncoding) {
    const std::string utf8 = " が既にあります。このファイルを削除するとモデルを読み込めます";
    // Converting the UTF-8 text to CP932 must give exactly kInTheWay. The output is sized to the
    // UTF-8 length, which suffices because each three-byte UTF-8 character here takes two bytes in
    // CP932.
    iconv_t convert = iconv_open("CP932", "UTF-8");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8, out(utf8.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    ASSERT_NE(iconv(convert, &from, &left, &to, &room), static_cast<std::size_t>(-1));
    iconv_close(convert);
    // room is what iconv left unused, so this keeps only the bytes written.
    out.resize(out.size() - room);
    EXPECT_EQ(out, kInTheWay);

    use_locale("C.UTF-8");
    dir.write("m.xv3", xv3gen::gzip(kTriangles));
    dir.write("m_tmp.xv3", "left over");
    const Load result = load("m.xv3");
    // The C locale is restored right after the load, before any assertion can end the test.
    use_locale("C");
    ASSERT_GE(result.out.size(), 5u);
    // Index 4 is the line right after the four-line expansion message.
    EXPECT_EQ(result.out[4], "// " + dir.library_path("m_tmp.xv3") + utf8);
}
#endif

// A model file that may only be read loads, as often as asked: its temporary copies are made
// writable, and go again.
TEST_F(Reader, AReadOnlyModelLoadsTwice) {
    namespace fs = std::filesystem;
    dir.write("m.xv3", xv3gen::gzip(kTriangles));
    // Only read permission is left, yet the temporary copies must still be created and removed on
    // each of the two loads.
    fs::permissions(dir.native("m.xv3"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (int round = 0; round < 2; ++round) {
        const Load result = load("m.xv3");
        ASSERT_NE(result.model, nullptr) << round;
        EXPECT_EQ(result.out, message_lines(dir.library_path("m.xv3") + kExpanding)) << round;
        EXPECT_EQ(dir.files(), (Lines{"m.xv3"})) << round;
    }
    // Owner write is given back to the file.
    fs::permissions(dir.native("m.xv3"), fs::perms::owner_write, fs::perm_options::add);
}

// Only a regular file is a model: any other kind of name is not found, at once (a FIFO
// without a writer would otherwise keep the load waiting), and nothing runs.
TEST_F(Reader, WhatIsNoRegularFileIsNotFound) {
    namespace fs = std::filesystem;
    // A directory, a FIFO, a link to the FIFO, a link to /dev/null and a dangling link are each
    // reported as not found, with no command run.
    fs::create_directory(dir.native("folder.xv3"));
    Lines names = {"folder.xv3"};
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(dir.native("fifo.xv3").c_str(), 0644), 0);
    fs::create_symlink(dir.native("fifo.xv3"), dir.native("to_fifo.xv3"));
    fs::create_symlink("/dev/null", dir.native("device.xv3"));
    fs::create_symlink(dir.native("gone.xv3"), dir.native("dangling.xv3"));
    names.insert(names.end(), {"fifo.xv3", "to_fifo.xv3", "device.xv3", "dangling.xv3"});
#endif
    for (const std::string& name : names) {
        const Load result = load(name);
        EXPECT_EQ(result.model, nullptr) << name;
        EXPECT_EQ(result.out, error_lines(dir.library_path(name) + kNotFound)) << name;
    }
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(dir.files().empty());
#if !defined(_WIN32)
    // A link to a regular file is followed.
    dir.write("real.xv3", xv3gen::gzip(kTriangles));
    fs::create_symlink(dir.native("real.xv3"), dir.native("link.xv3"));
    EXPECT_NE(load("link.xv3").model, nullptr);
#endif
}

#if defined(__linux__)
// On a real small file system (a tmpfs of 8 MiB, in a mount namespace of this test's own): an
// expansion that would leave less than 5% of it free stops with the expansion error and leaves
// no temporary file; one that leaves more loads.
TEST_F(Reader, AnExpansionThatWouldLeaveLessThanFivePercentFreeStops) {
    // A private mount namespace keeps the tmpfs from showing outside this process. MS_PRIVATE on
    // "/" stops the mount from propagating. Without the permission the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace of our own here";
    }
    TempDir small;
    if (::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=8m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    // Declared after `small`, so it is destroyed first: the tmpfs is detached before the directory
    // under it is removed, even when an assertion returns early.
    struct Unmount {
        const TempDir& dir;
        ~Unmount() { ::umount2(dir.path().c_str(), MNT_DETACH); }
    } unmount{small};
    orlk.baseDirectory = small.library_path();
    // 5% of 8 MiB is 410 KiB; 7.75 MiB leaves about 240 KiB, 12 MiB would not fit at all.
    const struct {
        std::size_t kibibytes;
        bool loads;
    } cases[] = {{1024, true}, {6144, true}, {7936, false}, {12288, false}};
    for (const auto& c : cases) {
        const std::string line = "0 0 0\n";
        std::string text;
        while (text.size() + line.size() <= c.kibibytes * 1024) text += line;
        small.write("m.xv3", xv3gen::gzip(text));
        const Load result = load("m.xv3");
        EXPECT_EQ(result.model != nullptr, c.loads) << c.kibibytes;
        if (!c.loads) {
            EXPECT_EQ(result.out, concat(message_lines(small.library_path("m.xv3") + kExpanding),
                                         error_lines(kUnreadable)));
        }
        // Whether the load succeeds or stops, no temporary file is left.
        EXPECT_EQ(small.files(), (Lines{"m.xv3"})) << c.kibibytes;
    }
}
#endif

TEST_F(Reader, ADirectoryWithABlankLoads) {
    // A blank in the directory and in the name still lets all three commands run.
    TempDir spaced("my models");
    orlk.baseDirectory = spaced.library_path();
    spaced.write("a b.xv3", xv3gen::gzip(kTriangles));
    const Load result = load("a b.xv3");
    ASSERT_NE(result.model, nullptr);
    EXPECT_STREQ(result.model->name, "a b.xv3");
    EXPECT_EQ(trace.size(), 3u);
    EXPECT_EQ(spaced.files(), (Lines{"a b.xv3"}));
}

TEST_F(Reader, AnExpandedFileWithoutRecognisedLinesGivesAnEmptyModel) {
    // With no recognised lines the model stays empty. An XYZ list outside a shell and an unclosed
    // "<Faces>" add nothing, yet the full copy, expand and delete still happen.
    for (const std::string text : {"", "nothing here\n", "<XYZ>\n1 2 3\n</XYZ>\n<Faces>\n"}) {
        trace.clear();
        _tagModel* model = load_text(text);
        ASSERT_NE(model, nullptr);
        EXPECT_STREQ(model->name, "m.xv3");
        EXPECT_EQ(model->shells, nullptr);
        EXPECT_EQ(model->textures, nullptr);
        EXPECT_EQ(model->materials, nullptr);
        EXPECT_EQ(trace, load_trace("m.xv3"));
        EXPECT_EQ(dir.files(), (Lines{"m.xv3"}));
    }
}

TEST_F(Reader, TexturesAreNumberedFromTheHeadAcrossLoads) {
    // nextTextureNumber is global, so it carries across loads. Numbers go from the list's head:
    // t2, the last in the file, gets base, and t1 gets base + 1. The next load's t3 gets base + 2.
    const int base = nextTextureNumber;
    _tagModel* model = load_text(
        "<Textures>\n<Texture Id=\"t1\" url=\"a.bmp\"/>\n<Texture Id=\"t2\"/>\n</Textures>\n");
    const std::vector<_tagTexture*> textures = in_file_order(model->textures);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_STREQ(textures[0]->id, "t1");
    EXPECT_EQ(textures[0]->number, base + 1);
    EXPECT_EQ(textures[1]->number, base);
    EXPECT_EQ(textures[0]->userValue, 0);
    EXPECT_EQ(textures[1]->userValue, 0);
    // A url is resolved against the session's base directory.
    EXPECT_EQ(std::string(textures[0]->path), dir.library_path("a.bmp"));

    // "<Texture>" opens a list too, and its opening line is not an entry.
    _tagModel* next = load_text("<Texture>\n<Texture Id=\"t3\"/>\n</Texture>\n");
    ASSERT_NE(next->textures, nullptr);
    EXPECT_EQ(next->textures->number, base + 2);
    EXPECT_EQ(nextTextureNumber, base + 3);
}

TEST_F(Reader, TextureListsOpenOnAnyTextureTagAndTheOpeningLineIsNoEntry) {
    // A lone texture line opens the list; the line after it is an entry, up to "</Texture".
    _tagModel* model = load_text(
        "<Texture Id=\"opener\"/>\n<Texture Id=\"x\"/>\n</Texture>\n<Texture Id=\"y\"/>\n"
        "<Texture Id=\"z\"/>\n</Texture>\n");
    const std::vector<_tagTexture*> textures = in_file_order(model->textures);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_STREQ(textures[0]->id, "x");
    EXPECT_STREQ(textures[1]->id, "z");
}

TEST_F(Reader, AListsClosingLineGoesOnThroughTheRemainingTests) {
    // "</Textures><Materials>" closes one list and opens the next; "</Materials><Shell>" starts
    // a shell.
    _tagModel* model = load_text(
        "<Textures>\n<Texture Id=\"t\"/>\n</Textures><Materials>\n<Material Id=\"m\"/>\n"
        "</Materials><Shell SS_LATTICE>\n<XYZ>\n1 2 3\n</XYZ><UV>\n0.5 0.5\n</UV>\n</Shell>\n");
    // The closing "</Textures>" line also opened materials, and "</XYZ><UV>" opened the UV list on
    // the same line.
    ASSERT_NE(model->textures, nullptr);
    ASSERT_NE(model->materials, nullptr);
    EXPECT_STREQ(model->materials->id, "m");
    ASSERT_NE(model->shells, nullptr);
    EXPECT_EQ(model->shells->notLattice, 0);
    ASSERT_NE(model->shells->uvs, nullptr);
    EXPECT_EQ(model->shells->uvs->u, 0.5);
}

TEST_F(Reader, TextureCoordinatesAreMirroredInV) {
    // v is stored as 1 minus the file's value: 0.75 gives 0.25, and 0 gives 1.
    _tagModel* model = load_text("<Shell>\n<UV>\n0.25 0.75\n1 0\n</UV>\n</Shell>\n");
    const std::vector<_tagUV*> uvs = in_file_order(model->shells->uvs);
    ASSERT_EQ(uvs.size(), 2u);
    EXPECT_EQ(uvs[0]->u, 0.25);
    EXPECT_EQ(uvs[0]->v, 0.25);
    EXPECT_EQ(uvs[1]->u, 1.0);
    EXPECT_EQ(uvs[1]->v, 1.0);
}

TEST_F(Reader, ALatticeShellIsMarkedOnItsStartLine) {
    const struct {
        const char* start;
        int notLattice;
    } cases[] = {{"<Shell Type=\"SS_LATTICE\">", 0}, {"<Shell>", 1}, {"<Shell Id=\"SS_LAT\">", 1}};
    for (const auto& c : cases) {
        _tagModel* model = load_text(std::string(c.start) + "\n</Shell>\n");
        ASSERT_NE(model->shells, nullptr) << c.start;
        EXPECT_EQ(model->shells->notLattice, c.notLattice) << c.start;
    }
}

TEST_F(Reader, AnEnclosingShellsTagStartsAShellOfItsOwn) {
    // "<Shells" opens shell 0, whose body takes in shell a's lines. After "</Shell>", b's start
    // line opens the second shell, and "</Shells>" adds none.
    _tagModel* model = load_text(
        "<Shells SS_LATTICE>\n<Shell Id=\"a\">\n<XYZ>\n1 2 3\n</XYZ>\n</Shell>\n"
        "<Shell Id=\"b\">\n<XYZ>\n4 5 6\n</XYZ>\n</Shell>\n</Shells>\n");
    const std::vector<_tagShell*> shells = in_file_order(model->shells);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[0]->notLattice, 0);  // from the enclosing line
    EXPECT_EQ(shells[1]->notLattice, 1);
    ASSERT_NE(shells[0]->points, nullptr);
    EXPECT_EQ(shells[0]->points->x, 1.0);
    ASSERT_NE(shells[1]->points, nullptr);
    EXPECT_EQ(shells[1]->points->x, 4.0);
}

TEST_F(Reader, AReferenceFindsOnlyWhatTheFileDefinedBefore) {
    // Only entries read before the reference are found. "late" is defined further down, so the
    // first group gets nulls. In the second group, "nothing" overwrites "early" with null.
    _tagModel* model = load_text(
        "<Materials>\n<Material Id=\"early\"/>\n</Materials>\n"
        "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n</XYZ>\n"
        "<Faces>\n<Material Ref=\"late\"/>\n<Texture Ref=\"late\"/>\n<Face ix=\"0 1 2\"/>\n"
        "</Faces>\n"
        "<Faces>\n<Material Ref=\"early\"/>\n<Material Ref=\"nothing\"/>\n</Faces>\n"
        "<Faces>\n<Material Ref=\"early\"/>\n</Faces>\n</Shell>\n"
        "<Materials>\n<Material Id=\"late\"/>\n</Materials>\n"
        "<Textures>\n<Texture Id=\"late\"/>\n</Textures>\n");
    const std::vector<_tagFaces*> groups = in_file_order(model->shells->faceGroups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->material, nullptr);
    EXPECT_EQ(groups[0]->texture, nullptr);
    EXPECT_EQ(groups[1]->material, nullptr);  // the second reference replaced the first
    ASSERT_NE(groups[2]->material, nullptr);
    EXPECT_STREQ(groups[2]->material->id, "early");
    EXPECT_EQ(in_file_order(model->materials).size(), 2u);
}

TEST_F(Reader, AFaceListLineMakesEveryTestItHolds) {
    // A face-list line can hold a reference, a face and "</Faces>" together, and each part takes
    // effect. The face line after the closing is in the shell body and is ignored, so there is one
    // group.
    _tagModel* model = load_text(
        "<Textures>\n<Texture Id=\"t\"/>\n</Textures>\n<Materials>\n<Material Id=\"m\"/>\n"
        "</Materials>\n<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n</XYZ>\n<Faces>\n"
        "<Texture Ref=\"t\"/><Face ix=\"0 1 2\"/>\n"
        "<Material Ref=\"m\"/><Face ix=\"2 1 0\"/></Faces>\n"
        "<Face ix=\"0 2 1\"/>\n</Shell>\n");
    _tagFaces* group = model->shells->faceGroups;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->next, nullptr);
    ASSERT_NE(group->texture, nullptr);
    EXPECT_STREQ(group->texture->id, "t");
    ASSERT_NE(group->material, nullptr);
    EXPECT_STREQ(group->material->id, "m");
    const std::vector<_tagFace*> faces = in_file_order(group->faces);
    ASSERT_EQ(faces.size(), 2u);  // the line after "</Faces>" is in the shell body: skipped
    EXPECT_EQ(corner_points(faces[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(corner_points(faces[1]), (std::vector<int>{2, 1, 0}));
}

// The end of the file inside a face list still runs the list's finishing work: mates, normals,
// texture numbering and removing the temporary copy.
TEST_F(Reader, AFaceListCutOffByTheEndOfTheFileIsStillFinished) {
    _tagModel* model = load_text(
        "<Textures>\n<Texture Id=\"t\"/>\n</Textures>\n"
        "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n</XYZ>\n"
        "<Faces>\n<Face ix=\"0 1 2\"/>\n<Face ix=\"1 0 3\"/>");  // no newline, no closing lines
    const std::vector<_tagFace*> faces = in_file_order(model->shells->faceGroups->faces);
    ASSERT_EQ(faces.size(), 2u);
    // OLAddMate ran: the two triangles are mates along 0-1.
    EXPECT_EQ(corners(faces[0])[0]->mate, corners(faces[1])[0]);
    EXPECT_NE(faces[0]->normal, nullptr);
    EXPECT_NE(corners(faces[1])[2]->normal, nullptr);
    // The model's single texture got the last number handed out.
    EXPECT_EQ(model->textures->number, nextTextureNumber - 1);
    EXPECT_EQ(trace, load_trace("m.xv3"));
    EXPECT_EQ(dir.files(), (Lines{"m.xv3"}));
}

TEST_F(Reader, EachFaceListEndsWithMatesForTheWholeShell) {
    // Three triangles on the edge 0-1. After the first list, 0->1 of the first triangle pairs
    // with 1->0 of the second; the third triangle, in the second list, finds it taken.
    _tagModel* model = load_text(
        "<Shell>\n<XYZ>\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n</XYZ>\n"
        "<Faces>\n<Face ix=\"0 1 2\"/>\n<Face ix=\"1 0 3\"/>\n</Faces>\n"
        "<Faces>\n<Face ix=\"1 0 4\"/>\n</Faces>\n</Shell>\n");
    const std::vector<_tagFaces*> groups = in_file_order(model->shells->faceGroups);
    ASSERT_EQ(groups.size(), 2u);
    const std::vector<_tagFace*> first = in_file_order(groups[0]->faces);
    ASSERT_EQ(first.size(), 2u);
    _tagEdge* a = corners(first[0])[0];          // 0 -> 1
    _tagEdge* b = corners(first[1])[0];          // 1 -> 0
    _tagEdge* c = corners(groups[1]->faces)[0];  // 1 -> 0, second list
    EXPECT_EQ(a->mate, b);
    EXPECT_EQ(b->mate, a);
    EXPECT_EQ(c->mate, nullptr);
}

TEST_F(Reader, MissingNumbersComeFromTheValuesScannedLast) {
    // The scanned values are shared by points and UVs. "4 5" keeps z 3, the UV "0.5" takes 5 as
    // raw v and gets 1 - 5, and "7" and "no numbers" reuse 5 and 3. An empty UV list adds nothing.
    _tagModel* model = load_text(
        "<Shell>\n<XYZ>\n1 2 3\n4 5\n</XYZ>\n<UV>\n0.5\n</UV>\n<XYZ>\n7\nno numbers\n</XYZ>\n"
        "<UV>\n</UV>\n</Shell>\n");
    const std::vector<_tagPoint*> points = in_file_order(model->shells->points);
    ASSERT_EQ(points.size(), 4u);
    const double expected[4][3] = {{1, 2, 3}, {4, 5, 3}, {7, 5, 3}, {7, 5, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i]->index, i);
        EXPECT_EQ(points[i]->x, expected[i][0]) << i;
        EXPECT_EQ(points[i]->y, expected[i][1]) << i;
        EXPECT_EQ(points[i]->z, expected[i][2]) << i;
    }
    ASSERT_NE(model->shells->uvs, nullptr);
    EXPECT_EQ(model->shells->uvs->u, 0.5);
    EXPECT_EQ(model->shells->uvs->v, 1.0 - 5.0);

    // A new load starts from zero.
    _tagModel* next = load_text("<Shell>\n<XYZ>\n2\n</XYZ>\n<UV>\nx\n</UV>\n</Shell>\n");
    EXPECT_EQ(next->shells->points->x, 2.0);
    EXPECT_EQ(next->shells->points->y, 0.0);
    EXPECT_EQ(next->shells->points->z, 0.0);
    EXPECT_EQ(next->shells->uvs->u, 2.0);
    EXPECT_EQ(next->shells->uvs->v, 1.0);
}

TEST_F(Reader, ALongLineArrivesInPiecesOfAtMost511Bytes) {
    // The first line splits at 511 bytes into "1 2 3…" and "4 5 6…", one point each. The 514-byte
    // cut line splits into 508 spaces plus "</X", and then "YZ>". Both pieces repeat (4, 5, 6) as
    // points, and "7 8 9" gives the fifth.
    std::string first = "1 2 3";
    first.resize(511, ' ');
    first += "4 5 6";
    first.resize(600, ' ');
    std::string cut(508, ' ');
    cut += "</XYZ>";  // "</X" ends the first piece: neither piece closes the list
    _tagModel* model =
        load_text("<Shell>\n<XYZ>\n" + first + "\n" + cut + "\n7 8 9\n</XYZ>\n</Shell>\n");
    const std::vector<_tagPoint*> points = in_file_order(model->shells->points);
    ASSERT_EQ(points.size(), 5u);
    const double x[] = {1, 4, 4, 4, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i]->x, x[i]) << i;
}

TEST_F(Reader, CarriageReturnLineEndsGiveTheSameModel) {
    const std::string lf = xv3gen::cube(3.0);
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string a = dump(load_text(lf, "lf.xv3"));
    std::string b = dump(load_text(crlf, "crlf.xv3"));
    // The dumps differ only in the model name, replaced here before comparing.
    b.replace(b.find("crlf.xv3"), 8, "lf.xv3");
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("material paint"), std::string::npos);
    EXPECT_NE(a.find("group glass marble"), std::string::npos);
}

TEST_F(Reader, GeneratedModelsLoadClosedOrOpenAsBuilt) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t points, faces, open;
    };
    // Grid (5, 4): 6×5 = 30 points, 20 quads, 2×(5+4) = 18 open boundary edges. Sphere (8, 5): 8×4
    // + 2 = 34 points, 40 faces, closed.
    const Case cases[] = {
        {"grid", xv3gen::grid(5, 4), 30, 20, 18},
        {"sphere", xv3gen::sphere(8, 5), 34, 40, 0},
        {"cube", xv3gen::cube(1.0), 8, 6, 0},
    };
    for (const Case& c : cases) {
        _tagModel* model = load_text(c.text);
        std::size_t faces = 0, open = 0;
        for (_tagFaces* g = model->shells->faceGroups; g != nullptr; g = g->next) {
            for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                ++faces;
                for (_tagEdge* e : corners(f)) open += e->mate == nullptr;
            }
        }
        EXPECT_EQ(in_file_order(model->shells->points).size(), c.points) << c.what;
        EXPECT_EQ(faces, c.faces) << c.what;
        EXPECT_EQ(open, c.open) << c.what;
    }
}

// The state machine driven from memory, as a fuzzer drives it.
TEST_F(Reader, TheStateMachineReadsFromMemoryAsFromAFile) {
    const std::string text = xv3gen::cube(1.0);
    _tagModel* fromFile = load_text(text, "mem.xv3");
    // The model is made by hand, filled from memory, then finished, mirroring what a file load
    // does. It is added to `loaded` so TearDown frees it.
    _tagModel* fromMemory = orlk.OLAddModel("mem.xv3");
    loaded.push_back(fromMemory);
    orlk::xv3::MemoryBytes bytes(text);
    orlk::xv3::LineReader lines(bytes);
    orlk::xv3::read_model_text(orlk, fromMemory, lines);
    orlk::xv3::finish_model(orlk, fromMemory);
    EXPECT_EQ(dump(fromFile), dump(fromMemory));
}

// Hands out one byte per read, so that every line and CR LF pair spans reads.
class OneByteAtATime final : public orlk::xv3::ByteSource {
public:
    explicit OneByteAtATime(std::string bytes) : bytes_(std::move(bytes)) {}
    // Ignores the size asked for and returns a single byte, or 0 at the end.
    std::size_t read(char* buffer, std::size_t) override {
        if (next_ == bytes_.size()) return 0;
        *buffer = bytes_[next_++];
        return 1;
    }

private:
    std::string bytes_;
    std::size_t next_ = 0;
};

TEST(LineReader, ReadsAsFgetsDoesOnATextModeFile) {
    const std::string x511(511, 'x'), y600(600, 'y');
    struct Case {
        const char* what;
        std::string input;
        Lines lines;
    };
    // A line holds at most 511 bytes. CR LF becomes "\n", and a lone CR stays. 510 bytes plus CR
    // LF fits as 511, while 511 bytes pushes the newline into its own piece.
    const Case cases[] = {
        {"lines", "a\nb\n", {"a\n", "b\n"}},
        {"no newline at the end", "a\nb", {"a\n", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a\n", "b\n"}},
        {"lone carriage returns", "a\rb\r\r\n\r", {"a\rb\r\n", "\r"}},
        {"empty lines", "\n\n", {"\n", "\n"}},
        {"nothing", "", {}},
        {"510 bytes and a newline", std::string(510, 'x') + "\n", {std::string(510, 'x') + "\n"}},
        {"510 bytes and CR LF", std::string(510, 'x') + "\r\n", {std::string(510, 'x') + "\n"}},
        {"511 bytes and a newline", x511 + "\n", {x511, "\n"}},
        {"600 bytes", y600 + "\n", {y600.substr(0, 511), y600.substr(511) + "\n"}},
    };
    for (const Case& c : cases) {
        for (bool slow : {false, true}) {
            orlk::xv3::MemoryBytes memory(c.input);
            OneByteAtATime oneByte(c.input);
            orlk::xv3::ByteSource& source =
                slow ? static_cast<orlk::xv3::ByteSource&>(oneByte) : memory;
            orlk::xv3::LineReader reader(source);
            orlk::xv3::LineBuffer line;
            Lines got;
            while (reader.read(line)) got.emplace_back(line);
            EXPECT_EQ(got, c.lines) << c.what << (slow ? ", one byte at a time" : "");
        }
    }
}

TEST(LineReader, TheEndLeavesTheLastLineInTheBuffer) {
    orlk::xv3::MemoryBytes bytes("first\nlast\n");
    orlk::xv3::LineReader reader(bytes);
    orlk::xv3::LineBuffer line;
    ASSERT_TRUE(reader.read(line));
    ASSERT_TRUE(reader.read(line));
    // After the end, each read returns false and leaves the last line in place.
    EXPECT_FALSE(reader.read(line));
    EXPECT_FALSE(reader.read(line));
    EXPECT_STREQ(line, "last\n");
}

// The exported function on the single session; binds the protocol's ports.
TEST(ExportedRead, ForwardsToTheSession) {
    // Before the base directory is set, the name resolves to "C:\models\cube.xv3" and is not
    // found. A null name prints nothing, so only one error block appears.
    use_locale("C");
    ORLK& s = session();
    _tagModel* before = currentModel;
    {
        StdoutCapture capture;
        char name[] = "cube.xv3";
        EXPECT_EQ(ORLKReadXV3(name), nullptr);
        EXPECT_EQ(ORLKReadXV3(nullptr), nullptr);
        EXPECT_EQ(split_lines(capture.finish()), error_lines("C:\\models\\cube.xv3" + kNotFound));
    }
    TempDir dir;
    dir.write("cube.xv3", xv3gen::gzip(xv3gen::cube(1.0)));
    s.baseDirectory = dir.library_path();
    StdoutCapture capture;
    char name[] = "cube.xv3";
    _tagModel* model = ORLKReadXV3(name);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(split_lines(capture.finish()),
              message_lines(dir.library_path("cube.xv3") + kExpanding));
    EXPECT_STREQ(model->name, "cube.xv3");
    EXPECT_EQ(dir.files(), (Lines{"cube.xv3"}));
    EXPECT_EQ(currentModel, model);
    // Freeing the newest model makes the previous one current again.
    ORLKFreeModel(model);
    EXPECT_EQ(currentModel, before);
}

}  // namespace
