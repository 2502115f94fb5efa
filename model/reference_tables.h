// The textures and materials of the model that a load builds, by Id, so that each reference line
// of a face list is found in constant time, with the results of OLSearchTexture and
// OLSearchMaterial: of several records with one Id the one defined first wins, and a record
// without an Id, or with an empty one, matches no reference.
//
// They rely on what a load guarantees: every texture and material is added through
// OLAddTexture/OLAddMaterial and stored as the head at once. The tables check this and otherwise
// answer with the list walks.
#ifndef ORINLINK_MODEL_REFERENCE_TABLES_H
#define ORINLINK_MODEL_REFERENCE_TABLES_H

#include <string_view>
#include <unordered_map>

#include "model/seeded_hash.h"
#include "orinlink/orlk.h"

namespace orlk::model {

class ReferenceTables {
public:
    ReferenceTables(ORLK& session, _tagModel* model) : session_(session), model_(model) {}

    void added(_tagTexture* texture);
    void added(_tagMaterial* material);

    // OLSearchTexture and OLSearchMaterial of a reference line.
    _tagTexture* texture(char* line);
    _tagMaterial* material(char* line);

private:
    template <class Record>
    class Table {
    public:
        void note(Record* record);
        bool in_step(const Record* head) const { return inStep_ && head == newest_; }
        Record* find(std::string_view id) const;

    private:
        // Views of the records' own Id texts, which live as long as the records, hashed under
        // the process's key: Ids made to collide under a fixed hash spread like any others.
        std::unordered_map<std::string_view, Record*, SeededTextHash> byId_;
        Record* newest_ = nullptr;
        bool inStep_ = true;
    };

    ORLK& session_;
    _tagModel* model_;
    Table<_tagTexture> textures_;
    Table<_tagMaterial> materials_;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_REFERENCE_TABLES_H
