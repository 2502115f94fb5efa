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
#include "model_io/parsed_lines.h"
#include "platform/console_out.h"
#include "platform/console_text.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "platform/system_calls.h"

_tagModel* currentModel = nullptr;
int nextTextureNumber = 0;

namespace orlk::xv3 {
namespace {

// Before the first line: an empty one, which holds nothing.
char kEmptyText[1] = "";
const ParsedLine kNoLine{kEmptyText, 0, 0, {0.0, 0.0, 0.0}, 0, 0};

// One function per state. A state ends at its closing line or at the end of the lines; either
// way the current line stays as it is, and the state that opened it goes on testing that line
// with the tests that follow the opening one. Only then is a new line read.
class ModelText {
public:
    ModelText(ORLK& orlk, _tagModel* model, ParsedLines& lines, Lookups lookups,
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
            if (holds(Tag::Texture)) texture_list();
            if (holds(Tag::Material)) material_list();
            if (holds(Tag::Shell)) {
                model_->shells = orlk_.OLAddShell(model_);
                if (faces_ != nullptr && shell() != nullptr) {
                    faces_->shells.push_back(shell());
                    faces_->starts.push_back(faces_->faces.size());
                }
                if (std::strstr(text(), "SS_LATTICE") != nullptr) shell()->notLattice = 0;
                start_indexes();
                shell_body();
            }
        }
    }

private:
    // At the end of the lines the last line stays the current one.
    bool next_line() {
        const ParsedLine* const line = lines_.next();
        if (line == nullptr) return false;
        line_ = line;
        return true;
    }
    bool holds(Tag tag) const { return line_->holds(tag); }
    char* text() const { return line_->text; }
    _tagShell* shell() const { return model_->shells; }

    void shell_body() {
        while (next_line()) {
            if (holds(Tag::ShellEnd)) return;
            if (holds(Tag::Xyz)) point_list();
            if (holds(Tag::Uv)) uv_list();
            if (holds(Tag::Faces)) {
                shell()->faceGroups = orlk_.OLAddFaces(shell());
                face_list();
            }
            if (holds(Tag::Edges)) edge_list();
            if (holds(Tag::Vertices)) vertex_list();
        }
    }

    // Every test is made on every line; "<Face" also matches a line that closes the list.
    void face_list() {
        _tagFaces* group = shell()->faceGroups;
        while (next_line()) {
            if (holds(Tag::Material)) group->material = search_material();
            if (holds(Tag::Texture)) group->texture = search_texture();
            if (holds(Tag::Face)) {
                _tagFace* const head = group->faces;
                group->faces = add_face(group);
                if (faces_ != nullptr && group->faces != head)
                    faces_->faces.push_back(group->faces);
            }
            if (holds(Tag::FacesEnd)) break;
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
        if (references_) return references_->material(text());
        return orlk_.OLSearchMaterial(model_, text());
    }
    _tagTexture* search_texture() {
        if (references_) return references_->texture(text());
        return orlk_.OLSearchTexture(model_, text());
    }

    // A new shell starts empty indexes; they follow every point and texture coordinate added.
    void start_indexes() {
        if (!indexed_ || shell() == nullptr) return;
        tables_.emplace(orlk_, shell());
        mates_.emplace(orlk_, shell());
    }

    _tagFace* add_face(_tagFaces* group) {
        if (!tables_) return orlk_.OLAddFaceEdge(group, text());
        return orlk::model::add_face_corners(orlk_, group, lines_.corners(*line_), line_->corners,
                                             *tables_);
    }

    // The opening line is never an entry; every following line is, up to the closing line.
    template <typename Entry>
    void simple_list(Tag closing, Entry entry) {
        while (next_line() && !holds(closing)) entry();
    }

    void texture_list() {
        simple_list(Tag::TextureEnd, [this] {
            model_->textures = orlk_.OLAddTexture(model_, text());
            if (references_) references_->added(model_->textures);
        });
    }

    void material_list() {
        simple_list(Tag::MaterialEnd, [this] {
            model_->materials = orlk_.OLAddMaterial(model_, text());
            if (references_) references_->added(model_->materials);
        });
    }

    // Numbers that a line lacks keep the values scanned last, by either kind of line.
    void point_list() {
        simple_list(Tag::XyzEnd, [this] {
            scan_reals(3);
            shell()->points = orlk_.OLAddPoint(shell(), scan_[0], scan_[1], scan_[2]);
            if (tables_) tables_->added(shell()->points);
        });
    }

    // The file's v runs the other way: the record holds 1 - v.
    void uv_list() {
        simple_list(Tag::UvEnd, [this] {
            scan_reals(2);
            shell()->uvs = orlk_.OLAddUV(shell(), scan_[0], 1.0 - scan_[1]);
            if (tables_) tables_->added(shell()->uvs);
        });
    }

    // As scan_reals on the line: the first `count` of the reals that the line starts with.
    void scan_reals(int count) {
        if (line_->reals == ParsedLine::kNotScanned) {
            orlk::model::scan_reals(text(), scan_, count);
            return;
        }
        for (int i = 0; i < count && i < line_->reals; ++i) scan_[i] = line_->real[i];
    }

    void edge_list() {
        simple_list(Tag::EdgesEnd, [this] {
            if (tables_) {
                orlk::model::set_edge_rounding(text(), *tables_);
            } else {
                orlk_.OLSetEdgeRoundingUp(shell(), text());
            }
        });
    }

    void vertex_list() {
        simple_list(Tag::VerticesEnd, [this] {
            if (tables_) {
                orlk::model::set_point_rounding(text(), *tables_);
            } else {
                orlk_.OLSetPointRoundingUp(shell(), text());
            }
        });
    }

    ORLK& orlk_;
    _tagModel* model_;
    ParsedLines& lines_;
    const ParsedLine* line_ = &kNoLine;  // the current line
    double scan_[3] = {0.0, 0.0, 0.0};   // before the first number of a load: zero
    const bool indexed_;
    std::optional<orlk::model::ReferenceTables> references_;
    // The newest shell's indexes, while the load builds it.
    std::optional<orlk::model::ShellTables> tables_;
    std::optional<orlk::model::MatePairing> mates_;
    orlk::model::ModelFaces* faces_;
};

}  // namespace

void read_model_text(ORLK& orlk, _tagModel* model, ParsedLines& lines, Lookups lookups,
                     orlk::model::ModelFaces* faces) {
    if (model == nullptr) return;
    ModelText(orlk, model, lines, lookups, faces).top_level();
    if (faces != nullptr) faces->starts.push_back(faces->faces.size());
}

void read_model_text(ORLK& orlk, _tagModel* model, LineReader& lines, Lookups lookups,
                     orlk::model::ModelFaces* faces) {
    ParsedLines parsed(lines, Parsing::OnCaller);
    read_model_text(orlk, model, parsed, lookups, faces);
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
            const bool twoThreads = orlk::model::load_threads_allowed();
            orlk::xv3::ParsedLines parsed(
                lines, twoThreads ? orlk::xv3::Parsing::OnHelper : orlk::xv3::Parsing::OnCaller);
            // Only the normals on two threads use the list.
            orlk::xv3::read_model_text(session, model, parsed, orlk::xv3::Lookups::Indexed,
                                       twoThreads ? &faces : nullptr);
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
