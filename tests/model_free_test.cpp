// Releasing a whole model gives back everything that building it took: this program counts the
// blocks that the global operator new hands out and operator delete takes back (the model's
// texts; the library is linked in statically, so its allocations are counted too, on every
// platform), and the records alive in the chunk that the record memory fills for this thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/record_chunks.h"
#include "orinlink/orlk.h"
#include "tests/support/model_builder.h"

namespace {

std::atomic<long> liveBlocks{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    ++liveBlocks;
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    --liveBlocks;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

// A model with every kind of record: points (one left in front of the head), coordinates, faces
// of one, two and four corners and one from a face line, a face with no corner, a second shell
// and face group, a texture, a material with its colours, mates, face and corner normals.
void build_full_model(ModelBuilder& b) {
    for (int i = 0; i < 4; ++i) b.point(i, i % 2, i / 2);
    b.uv(0, 0);
    b.o.OLAddPoint(b.shell, 9, 9, 9);  // in front of the head, not stored
    b.face({0});
    b.face({0, 1});
    b.face({0, 1, 3, 2});
    b.faceLine("ix=\"1 0 2\" tx=\"0 0 0\"");
    b.o.OLAddFace(b.group);  // a face with no corner, not stored
    b.addGroup(b.addShell());
    char texture[] = "Id=\"t\" url=\"a.bmp\"", material[] = "Id=\"m\"";
    b.model->textures = b.o.OLAddTexture(b.model, texture);
    b.model->materials = b.o.OLAddMaterial(b.model, material);
    b.o.OLAddMate(b.shell);
    b.o.OLModelNormal(b.model);
    b.o.OLModelVertexNormal(b.model);
}

TEST(FreeModel, ReleasesEveryRecordOfAFullModel) {
    // A first model warms up whatever the library keeps for the whole process.
    delete new ModelBuilder;

    const long before = liveBlocks;
    orlk::model::move_this_thread_on();  // every record of the model lands in one fresh chunk
    auto* b = new ModelBuilder;
    build_full_model(*b);
    const _tagModel* const model = b->model;
    // 5 points, 1 coordinate, 6 faces, 4 + 2 + 1 + 3 half-edges, 2 shells, 2 face groups, the
    // model, texture and material with their colours, 6 + 10 normals; the model's name and the
    // texture's and material's texts are blocks of their own.
    EXPECT_GT(orlk::model::records_alive_in_this_threads_chunk(), 40u);
    EXPECT_GE(liveBlocks - before, 4);
    delete b;  // OLFreeModel

    EXPECT_EQ(orlk::model::records_alive_in_this_threads_chunk(), 0u);
    EXPECT_EQ(liveBlocks, before);
    EXPECT_NE(currentModel, model);
}

}  // namespace
