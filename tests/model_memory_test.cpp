// The records' own memory: every record made with new and released with delete on its own, by
// the program or the library, packed without headers into chunks that go back to the system
// once their last record is deleted, from whichever thread deletes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "model/record_chunks.h"
#include "orinlink/orlk.h"

namespace {

using orlk::model::record_blocks_mapped;

// Enough points to fill several chunks.
constexpr int kMany = 100000;

std::vector<_tagPoint*> make_points(int count) {
    std::vector<_tagPoint*> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto* point = new _tagPoint{};
        point->index = i;
        points.push_back(point);
    }
    return points;
}

void release(std::vector<_tagPoint*>& points) {
    for (_tagPoint* point : points) delete point;
    points.clear();
}

TEST(RecordMemory, ARecordOfTheProgramIsMadeAndReleasedOnItsOwn) {
    auto* point = new _tagPoint{};
    EXPECT_EQ(point->index, 0);
    EXPECT_EQ(point->x, 0.0);
    EXPECT_EQ(point->edge, nullptr);
    EXPECT_EQ(point->rounding, 0.0f);
    point->x = 2.5;
    delete point;
    auto* plain = new _tagRGB;  // default-initialised: the program sets every field
    *plain = {0.1, 0.2, 0.3};
    EXPECT_EQ(plain->g, 0.2);
    delete plain;
    _tagEdge* none = nullptr;
    delete none;
}

TEST(RecordMemory, RecordsFollowEachOtherWithoutHeaders) {
    std::vector<_tagEdge*> edges;
    for (int i = 0; i < 64; ++i) edges.push_back(new _tagEdge{});
    int packed = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const auto step = reinterpret_cast<std::uintptr_t>(edges[i]) -
                          reinterpret_cast<std::uintptr_t>(edges[i - 1]);
        if (step == sizeof(_tagEdge)) ++packed;
    }
    EXPECT_GE(packed, 60);  // all but where a new chunk starts
    for (_tagEdge* edge : edges) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(edge) % 16, 0u);  // 64 bytes: 16-aligned
        delete edge;
    }
    auto* rgb = new _tagRGB{};
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rgb) % 8, 0u);
    delete rgb;
}

TEST(RecordMemory, ChunksGoBackOnceTheirLastRecordIsDeleted) {
    const std::size_t before = record_blocks_mapped();
    std::vector<_tagPoint*> points = make_points(kMany);
    const std::size_t filled = record_blocks_mapped();
    EXPECT_GE(filled, before + 3);
    release(points);
    // Only the chunk that this thread still fills stays.
    EXPECT_LE(record_blocks_mapped(), before + 1);
}

TEST(RecordMemory, RecordsAreDeletedFromAnyThread) {
    const std::size_t before = record_blocks_mapped();
    // Made here, deleted on another thread.
    std::vector<_tagPoint*> points = make_points(kMany);
    std::thread([&points] { release(points); }).join();
    EXPECT_LE(record_blocks_mapped(), before + 1);

    // Made on a thread that has ended, deleted here: its last chunk goes back too.
    std::vector<_tagPoint*> theirs;
    std::thread([&theirs] { theirs = make_points(kMany); }).join();
    for (_tagPoint* p : theirs) ASSERT_GE(p->index, 0);
    release(theirs);
    EXPECT_LE(record_blocks_mapped(), before + 1);
}

TEST(RecordMemory, ThreadsMakeAndDeleteEachOthersRecordsAtOnce) {
    const std::size_t before = record_blocks_mapped();
    std::vector<_tagPoint*> a = make_points(kMany);
    std::vector<_tagPoint*> b = make_points(kMany);
    std::thread first([&] {
        release(b);
        std::vector<_tagPoint*> more = make_points(kMany / 2);
        release(more);
    });
    std::thread second([&] {
        release(a);
        std::vector<_tagPoint*> more = make_points(kMany / 2);
        release(more);
    });
    first.join();
    second.join();
    EXPECT_LE(record_blocks_mapped(), before + 1);
}

// A program's record type derived from a record uses the same operators: a large one gets a block
// of its own, released with it.
struct TexturedPoint : _tagPoint {
    unsigned char image[1 << 20];
};

TEST(RecordMemory, ALargeDerivedRecordHasABlockOfItsOwn) {
    const std::size_t before = record_blocks_mapped();
    auto* big = new TexturedPoint;
    big->image[sizeof big->image - 1] = 7;
    big->x = 1.0;
    EXPECT_EQ(record_blocks_mapped(), before + 1);
    delete big;
    EXPECT_EQ(record_blocks_mapped(), before);
}

TEST(RecordMemory, FreeModelReleasesTheChunksOfAModel) {
    const std::size_t before = record_blocks_mapped();
    ORLK session;
    _tagModel* model = session.OLAddModel("many");
    _tagShell* shell = model->shells = session.OLAddShell(model);
    for (int i = 0; i < kMany; ++i) shell->points = session.OLAddPoint(shell, i, 0, 0);
    _tagFaces* group = shell->faceGroups = session.OLAddFaces(shell);
    char line[] = "<Face ix=\"99999 99998 99997\"/>";  // near the head: short walks
    for (int i = 0; i < 1000; ++i) group->faces = session.OLAddFaceEdge(group, line);
    session.OLModelNormal(model);
    session.OLModelVertexNormal(model);
    EXPECT_GE(record_blocks_mapped(), before + 3);
    session.OLFreeModel(model);
    EXPECT_LE(record_blocks_mapped(), before + 1);
}

}  // namespace
