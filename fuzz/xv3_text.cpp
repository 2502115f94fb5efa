// Any expanded model text through the same line reader and state machine as a real load, then the
// texture numbering and normals; the model is released again so that every leak shows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "orinlink/orlk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ORLK* orlk = [] {
        auto* session = new ORLK;
        session->baseDirectory = "C:\\models";
        return session;
    }();
    _tagModel* model = orlk->OLAddModel("fuzz.xv3");
    currentModel = model;
    orlk::xv3::MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    orlk::xv3::LineReader lines(bytes);
    orlk::xv3::read_model_text(*orlk, model, lines);
    orlk::xv3::finish_model(*orlk, model);
    orlk->OLFreeModel(model);
    return 0;
}
