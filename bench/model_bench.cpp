// Model loading side by side, for each generated model size: our whole load (OLKReadXV3, which
// ORLKReadXV3 forwards to: expansion, records, mates, normals), `gzip -dc` of the same file, the
// same triangles as Wavefront OBJ parsed by tinyobjloader, and loaded by OpenMesh with its
// normals updated.
//
//   orinlink_model_bench --models DIR [--sizes 10k,250k,1m] [benchmark flags]
//
// DIR holds grid_SIZE.xv3 (gzip-compressed) and grid_SIZE.obj, as scripts/bench writes them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quiet_stdout.h"
#include "orinlink/orlk.h"

extern char** environ;

namespace {

// Set by --models; every benchmark builds its file paths from it.
std::string modelDirectory;

// Only OLKReadXV3 is timed, because counting faces and freeing the model happen with timing
// paused. One session serves every iteration.
void orinlink_load(benchmark::State& state, const std::string& size) {
    ORLK session;
    session.baseDirectory = modelDirectory;
    std::string name = "grid_" + size + ".xv3";
    QuietStdout quiet;
    std::size_t faces = 0;
    for (auto _ : state) {
        _tagModel* model = session.OLKReadXV3(name.data());
        state.PauseTiming();
        if (model == nullptr) {
            state.SkipWithError("the model did not load");
            break;
        }
        faces = 0;
        // Counts only the faces in the first face group of the first shell.
        for (_tagFace* f = model->shells->faceGroups->faces; f != nullptr; f = f->next) ++faces;
        session.OLFreeModel(model);
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
}

// Spawns `gzip -dc` each iteration with its output sent to /dev/null, so the time covers process
// start as well as decompression. A failed spawn, a failed wait or a nonzero exit status stops the
// benchmark.
void gzip_dc(benchmark::State& state, const std::string& size) {
    const std::string path = modelDirectory + "/grid_" + size + ".xv3";
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv = {const_cast<char*>("gzip"), const_cast<char*>("-dc"),
                                   const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        // posix_spawnp looks up gzip through PATH.
        const int spawned = posix_spawnp(&child, "gzip", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(child, &status, 0) != child || status != 0) {
            state.SkipWithError("gzip -dc failed");
            break;
        }
    }
}

void tinyobj_parse(benchmark::State& state, const std::string& size) {
    const std::string path = modelDirectory + "/grid_" + size + ".obj";
    std::size_t faces = 0;
    for (auto _ : state) {
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.mtl_search_path = modelDirectory;
        if (!reader.ParseFromFile(path, config)) {
            state.SkipWithError("tinyobjloader failed");
            break;
        }
        // The face count of the first shape only, or zero when the file holds no shapes.
        faces =
            reader.GetShapes().empty() ? 0 : reader.GetShapes()[0].mesh.num_face_vertices.size();
        // Keeps the parsed vertices in use so the compiler cannot drop the parse.
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    }
    state.counters["faces"] = static_cast<double>(faces);
}

void openmesh_load(benchmark::State& state, const std::string& size) {
    using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
    const std::string path = modelDirectory + "/grid_" + size + ".obj";
    std::size_t faces = 0;
    for (auto _ : state) {
        Mesh mesh;
        // Texture coordinates must be both requested on the mesh and named in the options for
        // read_mesh to load them.
        mesh.request_vertex_texcoords2D();
        OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexTexCoord;
        if (!OpenMesh::IO::read_mesh(mesh, path, options)) {
            state.SkipWithError("OpenMesh failed");
            break;
        }
        mesh.request_face_normals();
        mesh.request_vertex_normals();
        // Fills both the face and vertex normals requested just above, to match the normals step
        // inside orinlink_load.
        mesh.update_normals();
        faces = mesh.n_faces();
        benchmark::DoNotOptimize(mesh.vertex_normals());
    }
    state.counters["faces"] = static_cast<double>(faces);
}

// Splits on commas and drops empty pieces, so "10k,,1m" gives {"10k", "1m"}. After the last piece,
// start passes the size and the loop ends; an empty list gives no pieces.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Few iterations of the large models: a repetition of the 1M model takes seconds.
int iterations_for(const std::string& size) {
    // Any size not listed here, including "1m", runs once.
    if (size == "10k") return 20;
    if (size == "250k") return 2;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizes = "10k,250k,1m";
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--models") == 0 && i + 1 < argc) {
            modelDirectory = argv[++i];
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (modelDirectory.empty()) {
        std::fprintf(stderr, "usage: orinlink_model_bench --models DIR [--sizes LIST] ...\n");
        return 2;
    }
    // OpenMesh reports each load on its own log stream; only errors are of interest.
    omlog().disable();
    // Registers one group of four benchmarks for each size, named like "gzip_dc/250k".
    for (const std::string& size : split(sizes)) {
        const int n = iterations_for(size);
        // The size reaches each run function through RegisterBenchmark's extra argument. Real time
        // is used because gzip's work happens in a child process.
        auto add = [&](const char* what, void (*run)(benchmark::State&, const std::string&)) {
            benchmark::RegisterBenchmark((std::string(what) + "/" + size).c_str(), run, size)
                ->Iterations(n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("orinlink_load", orinlink_load);
        add("gzip_dc", gzip_dc);
        add("tinyobj_parse", tinyobj_parse);
        add("openmesh_load_normals", openmesh_load);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
