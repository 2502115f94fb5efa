// Drawing a loaded model against loading it: `orinmodel render` after the load (the vertex
// arrays from the records, OSMesa drawing and reading back, PNG encoding) set beside the load
// of the same file in the same run.
//
//   orinlink_render_bench --models DIR [--size 1m] [benchmark flags]
//
// DIR holds grid_SIZE.xv3, as scripts/bench writes it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/quiet_stdout.h"
#include "orinlink/orlk.h"
#include "tools/render/render.h"

namespace {

std::string modelDirectory;
std::string modelName;
_tagModel* loaded = nullptr;  // for the drawing benchmarks, loaded once

_tagModel* load(ORLK& session) {
    session.baseDirectory = modelDirectory;
    std::string name = modelName;
    QuietStdout quiet;
    return session.OLKReadXV3(name.data());
}

void render_load(benchmark::State& state) {
    ORLK session;
    for (auto _ : state) {
        _tagModel* model = load(session);
        state.PauseTiming();
        if (model == nullptr) {
            state.SkipWithError("the model did not load");
            break;
        }
        session.OLFreeModel(model);
        state.ResumeTiming();
    }
}

void render_arrays(benchmark::State& state) {
    std::size_t vertices = 0;
    for (auto _ : state) {
        const orinrender::MeshArrays mesh =
            orinrender::build_arrays(loaded, orinrender::Normals::corner, false);
        vertices = mesh.vertexCount();
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
    state.counters["triangles"] = static_cast<double>(vertices / 3);
}

// Everything `orinmodel render` does after the load, but writing the file.
void render_draw(benchmark::State& state, bool edges) {
    orinrender::Options options;
    options.edges = edges;
    std::size_t bytes = 0;
    for (auto _ : state) {
        orinrender::Picture picture;
        std::string png;
        std::string error = orinrender::draw(loaded, modelName, options, picture);
        if (error.empty()) error = orinrender::encode_png(picture, png);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = png.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::string size = "1m";
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--models") == 0 && i + 1 < argc) {
            modelDirectory = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            size = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (modelDirectory.empty()) {
        std::fprintf(stderr, "usage: orinlink_render_bench --models DIR [--size 1m] ...\n");
        return 2;
    }
    modelName = "grid_" + size + ".xv3";
    ORLK session;
    loaded = load(session);
    if (loaded == nullptr) {
        std::fprintf(stderr, "orinlink_render_bench: %s/%s does not load\n", modelDirectory.c_str(),
                     modelName.c_str());
        return 1;
    }
    auto add = [&](const std::string& what, auto run, int iterations) {
        return benchmark::RegisterBenchmark((what + "/" + size).c_str(), run)
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("render_load", render_load, 1);
    add("render_arrays", render_arrays, 3);
    add(
        "render_draw", [](benchmark::State& s) { render_draw(s, false); }, 3);
    add(
        "render_draw_edges", [](benchmark::State& s) { render_draw(s, true); }, 3);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session.OLFreeModel(loaded);
    return 0;
}
