// Where the time of one model load goes, phase by phase, with the library's own parts:
//
//   orinlink_load_phases DIRECTORY NAME
//
// expand (the temporary copy, expanded with zlib), read (lines into records, with pairing),
// face normals, corner normals, delete; and the same model's release afterwards.
#include <chrono>
#include <cstdio>
#include <string>

#include "model_io/gzip_file.h"
#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "orinlink/orlk.h"
#include "platform/os.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point& start) {
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orinlink_load_phases DIRECTORY NAME\n");
        return 2;
    }
    ORLK session;
    const std::string path = std::string(argv[1]) + '\\' + argv[2];
    auto start = Clock::now();
    const auto expansion = orlk::gzip_file::expand_copy(path);
    if (!expansion.expanded) return 1;
    const double expand = since(start);

    std::FILE* file = orlk::os::open_file(expansion.path, "rb");
    if (file == nullptr) return 1;
    _tagModel* model = session.OLAddModel(argv[2]);
    currentModel = model;
    {
        orlk::xv3::FileBytes bytes(file);
        orlk::xv3::LineReader lines(bytes);
        orlk::xv3::read_model_text(session, model, lines);
    }
    std::fclose(file);
    const double read = since(start);
    session.OLModelNormal(model);
    const double faceNormals = since(start);
    session.OLModelVertexNormal(model);
    const double cornerNormals = since(start);
    orlk::os::delete_file(expansion.path);
    const double remove = since(start);
    session.OLFreeModel(model);
    const double release = since(start);
    std::printf(
        "expand=%.3f read=%.3f face_normals=%.3f corner_normals=%.3f delete=%.3f "
        "release=%.3f\n",
        expand, read, faceNormals, cornerNormals, remove, release);
    return 0;
}
