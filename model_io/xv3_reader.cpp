// The XV3 reader: OLKReadXV3 and the state machine over the tag lines of a model text.
#include "model_io/xv3_reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "model/conversions.h"
#include "model/corner_normals.h"
#include "model/mate_pairing.h"
#include "model/record_chunks.h"
#include "model/reference_tables.h"
#include "model/shell_tables.h"
#include "model_io/expansion_stream.h"
#include "model_io/gzip_file.h"
#include "platform/console_out.h"
#include "platform/console_text.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "platform/system_calls.h"

_tagModel* currentModel = nullptr;
int nextTextureNumber = 0;

namespace orlk::xv3 {
namespace {

// One function per state. A state ends at its closing line or at the end of the lines; either
// way the current line stays as it is, and the state that opened it goes on testing that line
// with the tests that follow the opening one. Only then is a new line read.
class ModelText {
public:
    ModelText(ORLK& orlk, _tagModel* model, LineReader& lines, Lookups lookups,
              orlk::model::ModelFaces* faces)
        : orlk_(orlk),
          model_(model),
          lines_(lines),
          indexed_(lookups == Lookups::Indexed),
          faces_(faces) {
        if (indexed_) references_.emplace(orlk_, model_);
    }

    void top_level() {
        while (next_line()) {
            if (holds("<Texture")) texture_list();
            if (holds("<Material")) material_list();
            if (holds("<Shell")) {
                model_->shells = orlk_.OLAddShell(model_);
                if (faces_ != nullptr && shell() != nullptr) {
                    faces_->shells.push_back(shell());
                    faces_->starts.push_back(faces_->faces.size());
                }
                if (holds("SS_LATTICE")) shell()->notLattice = 0;
                start_indexes();
                shell_body();
            }
        }
    }

private:
    bool next_line() {
        if (!lines_.read(line_)) return false;
        find_tag_starts();
        return true;
    }

    // Every tag text but SS_LATTICE begins with '<', so it can only occur where the line holds
    // one: those places are noted once per line, and each test compares there alone.
    void find_tag_starts() {
        starts_ = 0;
        for (const char* p = std::strchr(line_, '<'); p != nullptr; p = std::strchr(p + 1, '<')) {
            if (starts_ == kMaxStarts) {
                starts_ = kTooManyStarts;
                return;
            }
            start_[starts_++] = static_cast<unsigned short>(p - line_);
        }
    }
    bool holds(const char* tag) const {
        if (tag[0] != '<' || starts_ == kTooManyStarts) return std::strstr(line_, tag) != nullptr;
        const std::size_t length = std::strlen(tag);
        for (int i = 0; i < starts_; ++i) {
            if (std::strncmp(line_ + start_[i], tag, length) == 0) return true;
        }
        return false;
    }
    _tagShell* shell() const { return model_->shells; }

    void shell_body() {
        while (next_line()) {
            if (holds("</Shell")) return;
            if (holds("<XYZ>")) point_list();
            if (holds("<UV>")) uv_list();
            if (holds("<Faces>")) {
                shell()->faceGroups = orlk_.OLAddFaces(shell());
                face_list();
            }
            if (holds("<Edges>")) edge_list();
            if (holds("<Vertices>")) vertex_list();
        }
    }

    // Every test is made on every line; "<Face" also matches a line that closes the list.
    void face_list() {
        _tagFaces* group = shell()->faceGroups;
        while (next_line()) {
            if (holds("<Material")) group->material = search_material();
            if (holds("<Texture")) group->texture = search_texture();
            if (holds("<Face")) {
                _tagFace* const head = group->faces;
                group->faces = add_face(group);
                if (faces_ != nullptr && group->faces != head)
                    faces_->faces.push_back(group->faces);
            }
            if (holds("</Faces>")) break;
        }
        if (mates_) {
            mates_->pair_new_group();
        } else {
            orlk_.OLAddMate(shell());
        }
        // The turns that rounding lines find their edges by change round the new half-edges.
        if (tables_) {
            if (mates_ && mates_->in_step() && group == shell()->faceGroups) {
                tables_->faces_added(group);
            } else {
                tables_->faces_changed();
            }
        }
    }

    _tagMaterial* search_material() {
        if (references_) return references_->material(line_);
        return orlk_.OLSearchMaterial(model_, line_);
    }
    _tagTexture* search_texture() {
        if (references_) return references_->texture(line_);
        return orlk_.OLSearchTexture(model_, line_);
    }

    // A new shell starts empty indexes; they follow every point and texture coordinate added.
    void start_indexes() {
        if (!indexed_ || shell() == nullptr) return;
        tables_.emplace(orlk_, shell());
        mates_.emplace(orlk_, shell());
    }

    _tagFace* add_face(_tagFaces* group) {
        if (!tables_) return orlk_.OLAddFaceEdge(group, line_);
        return orlk::model::add_face_edge(orlk_, group, line_, *tables_);
    }

    // The opening line is never an entry; every following line is, up to the closing line.
    template <typename Entry>
    void simple_list(const char* closing, Entry entry) {
        while (next_line() && !holds(closing)) entry();
    }

    void texture_list() {
        simple_list("</Texture", [this] {
            model_->textures = orlk_.OLAddTexture(model_, line_);
            if (references_) references_->added(model_->textures);
        });
    }

    void material_list() {
        simple_list("</Material", [this] {
            model_->materials = orlk_.OLAddMaterial(model_, line_);
            if (references_) references_->added(model_->materials);
        });
    }

    // Numbers that a line lacks keep the values scanned last, by either kind of line.
    void point_list() {
        simple_list("</XYZ>", [this] {
            orlk::model::scan_reals(line_, scan_, 3);
            shell()->points = orlk_.OLAddPoint(shell(), scan_[0], scan_[1], scan_[2]);
            if (tables_) tables_->added(shell()->points);
        });
    }

    // The file's v runs the other way: the record holds 1 - v.
    void uv_list() {
        simple_list("</UV>", [this] {
            orlk::model::scan_reals(line_, scan_, 2);
            shell()->uvs = orlk_.OLAddUV(shell(), scan_[0], 1.0 - scan_[1]);
            if (tables_) tables_->added(shell()->uvs);
        });
    }

    void edge_list() {
        simple_list("</Edges>", [this] {
            if (tables_) {
                orlk::model::set_edge_rounding(line_, *tables_);
            } else {
                orlk_.OLSetEdgeRoundingUp(shell(), line_);
            }
        });
    }

    void vertex_list() {
        simple_list("</Vertices>", [this] {
            if (tables_) {
                orlk::model::set_point_rounding(line_, *tables_);
            } else {
                orlk_.OLSetPointRoundingUp(shell(), line_);
            }
        });
    }

    ORLK& orlk_;
    _tagModel* model_;
    LineReader& lines_;
    LineBuffer line_{};
    static constexpr int kMaxStarts = 8;
    static constexpr int kTooManyStarts = -1;
    unsigned short start_[kMaxStarts] = {};
    int starts_ = 0;                    // how many of start_ hold places of '<', or kTooManyStarts
    double scan_[3] = {0.0, 0.0, 0.0};  // before the first number of a load: zero
    const bool indexed_;
    std::optional<orlk::model::ReferenceTables> references_;
    // The newest shell's indexes, while the load builds it.
    std::optional<orlk::model::ShellTables> tables_;
    std::optional<orlk::model::MatePairing> mates_;
    orlk::model::ModelFaces* faces_;
};

}  // namespace

void read_model_text(ORLK& orlk, _tagModel* model, LineReader& lines, Lookups lookups,
                     orlk::model::ModelFaces* faces) {
    if (model == nullptr) return;
    ModelText(orlk, model, lines, lookups, faces).top_level();
    if (faces != nullptr) faces->starts.push_back(faces->faces.size());
}

// The head is the texture added last, so a file's last texture gets the smallest number.
void finish_model(ORLK& orlk, _tagModel* model, const orlk::model::ModelFaces* faces) {
    if (model == nullptr) return;
    for (_tagTexture* texture = model->textures; texture != nullptr; texture = texture->next) {
        texture->number = nextTextureNumber++;
        texture->userValue = 0;
    }
    if (orlk::model::load_threads_allowed()) {
        orlk::model::normals_on_two_threads(model, orlk::model::kExactTurnMost, faces);
    } else {
        orlk.OLModelNormal(model);
        orlk.OLModelVertexNormal(model);
    }
}

}  // namespace orlk::xv3

namespace {

// A file left by an interrupted load (or anyone else's) is never removed here; the user is told
// which one stands in the way, before the error block itself.
void unreadable(ORLK& session, const orlk::gzip_file::Expansion& expansion) {
    using orlk::text::Id;
    for (const std::string& name : expansion.inTheWay) {
        orlk::console::line({"// ", name, orlk::text::get(Id::NameInTheWay)});
    }
    session.Error(std::string(orlk::text::get(Id::ExpandedUnreadable)));
}

// A load that ran out of memory, or whose records would pass their bound, ends like any failed
// load: the partial model released and out of the chain, the expansion stopped and its copies
// removed, a line saying why, then the error block.
_tagModel* given_up(ORLK& session, const std::string& path, _tagModel* model,
                    orlk::xv3::ExpansionStream* expansion, orlk::text::Id why) {
    if (model != nullptr) session.OLFreeModel(model);  // also gives currentModel back
    if (expansion != nullptr) {
        const orlk::gzip_file::Expansion outcome = expansion->abandon();
        if (outcome.expanded) session.del(outcome.path);
    }
    try {
        orlk::console::line({"// ", path, orlk::text::get(why)});
        session.Error(std::string(orlk::text::get(orlk::text::Id::ExpandedUnreadable)));
    } catch (...) {
        // Not even the message fits in memory: the null result still says it all.
    }
    return nullptr;
}

// Reads the expanding text into a new model and finishes it; a failure of any kind ends as a
// failed load (given_up, unreadable).
_tagModel* build_model(ORLK& session, const std::string& path,
                       orlk::xv3::ExpansionStream& expansion) {
    using orlk::text::Id;
    _tagModel* model = nullptr;
    std::string expandedCopy;
    try {
        const orlk::model::RecordBudget budget(orlk::os::model_memory_bound());
        const orlk::model::ChunkSupply chunksAhead;
        model = session.OLAddModel(path.c_str() + path.rfind('\\') + 1);
        currentModel = model;
        orlk::model::ModelFaces faces;  // listed as they are made, for the normals
        {
            // The line reader drops the carriage return of CR LF itself, alike everywhere.
            orlk::xv3::LineReader lines(expansion);
            // Only the normals on two threads use the list.
            orlk::xv3::read_model_text(session, model, lines, orlk::xv3::Lookups::Indexed,
                                       orlk::model::load_threads_allowed() ? &faces : nullptr);
        }
        const orlk::gzip_file::Expansion outcome = expansion.finish();
        if (!outcome.expanded) {
            session.OLFreeModel(model);  // also gives currentModel back to the model before
            unreadable(session, outcome);
            return nullptr;
        }
        expandedCopy = outcome.path;
        orlk::xv3::finish_model(session, model, faces.starts.empty() ? nullptr : &faces);
    } catch (const orlk::model::RecordsOverBudget&) {
        return given_up(session, path, model, &expansion, Id::OverMemoryBound);
    } catch (...) {  // out of memory, or no thread to be had
        return given_up(session, path, model, &expansion, Id::OutOfMemory);
    }
    session.del(expandedCopy);
    return model;
}

_tagModel* read_xv3(ORLK& session, const std::string& path) {
    using orlk::text::Id;
    // Only a regular file is a model: a directory, a FIFO or a device is not found, at once.
    std::FILE* probe = orlk::os::system_calls().open_regular_file(path);
    if (probe == nullptr) {
        session.Error(path + std::string(orlk::text::get(Id::NotFound)));
        return nullptr;
    }
    std::fclose(probe);

    session.Message(path + std::string(orlk::text::get(Id::Expanding)));
    // The copy is expanded on a second thread while the lines are read. Only content that this
    // load expanded is read: a file that already held the temporary name is neither read nor
    // touched. Expansion that fails before its first byte leaves no model behind; one that
    // fails later (damaged data, or no room left) takes back the model begun with the first part.
    std::optional<orlk::xv3::ExpansionStream> expansion;
    try {
        expansion.emplace(path);
    } catch (...) {  // no thread (or memory) for the expansion: nothing was made yet
        return given_up(session, path, nullptr, nullptr, Id::OutOfMemory);
    }
    if (!expansion->has_bytes()) {
        const orlk::gzip_file::Expansion outcome = expansion->finish();
        if (!outcome.expanded) {
            unreadable(session, outcome);
            return nullptr;
        }
    }
    return build_model(session, path, *expansion);
}

}  // namespace

// No exception leaves a load: running out of memory anywhere in it ends it as a failed load.
_tagModel* ORLK::OLKReadXV3(char* name) {
    if (name == nullptr) return nullptr;
    try {
        return read_xv3(*this, baseDirectory + '\\' + name);
    } catch (...) {
        return nullptr;  // only before anything was made: the path or the first message
    }
}
