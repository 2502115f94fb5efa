// The reader's indexes (points and texture coordinates by index, mates through a hash table)
// against the list walks of the public operations: randomized models, read both ways, must come
// out the same in every reference, every mate and every bit of every normal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/conversions.h"
#include "model/corner_normals.h"
#include "model/mate_pairing.h"
#include "model/shell_tables.h"
#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "orinlink/orlk.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

using orlk::xv3::Lookups;

// Random XV3 texts that reach every case the pairing has to get right: edges shared by three or
// more half-edges, open borders, neighbours of opposite orientation, points repeated in a face,
// one- and two-corner faces, indexes that name nothing, several face lists per shell and point
// lists between them, several shells, rounding lines, and a face list cut off by the end.
class RandomModel {
public:
    explicit RandomModel(std::uint32_t seed) : random_(seed) {}

    std::string text() {
        std::string out =
            "<Materials>\n<Material Id=\"m\" diffuseColor=\"0.5 0.5 0.5\"/>\n"
            "</Materials>\n<Textures>\n<Texture Id=\"t\" url=\"t.bmp\"/>\n"
            "</Textures>\n";
        const int shells = pick(1, 3);
        for (int s = 0; s < shells; ++s) shell(out, s + 1 == shells && chance(4));
        return out;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int oneIn) { return pick(1, oneIn) == 1; }
    double coordinate() { return std::uniform_real_distribution<double>(-4.0, 4.0)(random_); }

    void points(std::string& out, int count) {
        out += "<XYZ>\n";
        for (int i = 0; i < count; ++i) {
            // A few points lie on a plane or repeat a value, so some faces are degenerate.
            const double z = chance(5) ? 0.0 : coordinate();
            out += std::to_string(coordinate()) + ' ' + std::to_string(coordinate()) + ' ' +
                   std::to_string(z) + '\n';
        }
        out += "</XYZ>\n";
        points_ += count;
    }
    void uvs(std::string& out, int count) {
        out += "<UV>\n";
        for (int i = 0; i < count; ++i) out += std::to_string(i * 0.01) + " 0.5\n";
        out += "</UV>\n";
        uvs_ += count;
    }

    // Indexes mostly from a small neighbourhood, so that edges are shared often and by many.
    int point_index() {
        if (chance(40)) return points_ + pick(0, 3);  // names no point (yet)
        if (chance(60)) return -1;
        return std::max(0, std::min(points_ - 1, centre_ + pick(-3, 3)));
    }

    std::string face_line() {
        const int corners = chance(12) ? pick(1, 2) : pick(3, 5);
        if (chance(8)) centre_ = pick(0, std::max(0, points_ - 1));
        std::vector<int> ix;
        for (int c = 0; c < corners; ++c) {
            ix.push_back(!ix.empty() && chance(10) ? ix.back() : point_index());
        }
        // Reverse some faces: neighbours of opposite orientation.
        if (chance(3)) std::reverse(ix.begin(), ix.end());
        std::string line = "<Face ix=\"";
        for (std::size_t c = 0; c < ix.size(); ++c) {
            line += (c == 0 ? "" : " ") + std::to_string(ix[c]);
        }
        line += '"';
        if (!chance(4)) {
            line += " tx=\"";
            for (std::size_t c = 0; c < ix.size(); ++c) {
                const int uv = chance(15) ? uvs_ + 2 : std::max(0, ix[c]) % (uvs_ + 1);
                line += (c == 0 ? "" : " ") + std::to_string(uv);
            }
            line += '"';
        }
        return line + "/>\n";
    }

    void faces(std::string& out, int count, bool cutOff) {
        out += "<Faces>\n";
        if (chance(2)) out += "<Material Ref=\"m\"/>\n";
        if (chance(2)) out += "<Texture Ref=\"t\"/>\n";
        for (int f = 0; f < count; ++f) out += face_line();
        if (chance(10)) out += "<Face tx=\"1 2 3\"/>\n";  // no point list
        if (!cutOff) out += "</Faces>\n";
    }

    void rounding(std::string& out) {
        out += "<Edges>\n";
        for (int i = 0; i < 30; ++i) {
            out += "<Edge ix=\"" + std::to_string(point_index()) + ' ' +
                   std::to_string(point_index()) + "\" WRnd=\"0." + std::to_string(i) + "\"/>\n";
        }
        out += "</Edges>\n<Vertices>\n";
        for (int i = 0; i < 10; ++i) {
            out += "<Vertex ix=\"" + std::to_string(point_index()) + "\" VRnd=\"0.25\"/>\n";
        }
        out += "</Vertices>\n";
    }

    void shell(std::string& out, bool cutOff) {
        points_ = 0;
        uvs_ = 0;
        centre_ = 0;
        out += "<Shell Id=\"s\">\n";
        points(out, pick(8, 40));
        uvs(out, pick(4, 30));
        const int lists = pick(1, 5);
        for (int l = 0; l < lists; ++l) {
            if (chance(3)) points(out, pick(1, 10));  // more points between face lists
            if (chance(5)) uvs(out, pick(1, 5));
            faces(out, pick(0, 120), false);
        }
        if (chance(2)) rounding(out);
        if (cutOff) {
            faces(out, pick(1, 60), true);
            return;
        }
        out += "</Shell>\n";
    }

    std::mt19937 random_;
    int points_ = 0;
    int uvs_ = 0;
    int centre_ = 0;
};

_tagModel* read(ORLK& session, const std::string& text, Lookups lookups) {
    _tagModel* model = session.OLAddModel("random.xv3");
    orlk::xv3::MemoryBytes bytes(text);
    orlk::xv3::LineReader lines(bytes);
    orlk::xv3::read_model_text(session, model, lines, lookups);
    orlk::xv3::finish_model(session, model);
    return model;
}

// Each record of a model by the order in which a walk meets it, so that two models built alike
// can be compared reference by reference.
class Numbering {
public:
    explicit Numbering(_tagModel* model) {
        for (_tagShell* s = model->shells; s != nullptr; s = s->next) {
            for (_tagPoint* p = s->points; p != nullptr; p = p->next) add(p);
            for (_tagUV* u = s->uvs; u != nullptr; u = u->next) add(u);
            for (_tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
                for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                    add(f);
                    for (_tagEdge* e : ring(f)) add(e);
                }
            }
        }
        for (_tagTexture* t = model->textures; t != nullptr; t = t->next) add(t);
        for (_tagMaterial* m = model->materials; m != nullptr; m = m->next) add(m);
    }

    // -1 for null, -2 for a record the walk never met.
    long of(const void* record) const {
        if (record == nullptr) return -1;
        const auto found = numbers_.find(record);
        return found == numbers_.end() ? -2 : found->second;
    }

    static std::vector<_tagEdge*> ring(_tagFace* face) {
        std::vector<_tagEdge*> edges;
        for (_tagEdge* e = face->edges; e != nullptr && edges.size() < 100; e = e->next) {
            edges.push_back(e);
            if (e->next == face->edges) break;
        }
        return edges;
    }

private:
    void add(const void* record) { numbers_.emplace(record, static_cast<long>(numbers_.size())); }
    std::unordered_map<const void*, long> numbers_;
};

bool same_bits(const _tagPoint* a, const _tagPoint* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(&a->x, &b->x, sizeof a->x) == 0 &&
           std::memcmp(&a->y, &b->y, sizeof a->y) == 0 &&
           std::memcmp(&a->z, &b->z, sizeof a->z) == 0;
}

struct Counts {
    int halfEdges = 0;
    int paired = 0;
    int crowdedEdges = 0;  // half-edges whose edge carries three or more half-edges
};

// Compares the two models record by record; gives what the first one holds, to show that the
// random models reach the cases they are meant to.
Counts expect_same(_tagModel* indexed, _tagModel* walked) {
    const Numbering a(indexed);
    const Numbering b(walked);
    Counts counts;
    _tagShell* sb = walked->shells;
    for (_tagShell* sa = indexed->shells; sa != nullptr; sa = sa->next, sb = sb->next) {
        EXPECT_NE(sb, nullptr);
        if (sb == nullptr) return counts;
        std::unordered_map<std::uint64_t, int> perEdge;
        _tagPoint* pb = sb->points;
        for (_tagPoint* pa = sa->points; pa != nullptr; pa = pa->next, pb = pb->next) {
            EXPECT_EQ(pa->index, pb->index);
            EXPECT_TRUE(same_bits(pa, pb));
            EXPECT_EQ(pa->rounding, pb->rounding);
            EXPECT_EQ(a.of(pa->edge), b.of(pb->edge));
        }
        EXPECT_EQ(pb, nullptr);
        _tagFaces* gb = sb->faceGroups;
        for (_tagFaces* ga = sa->faceGroups; ga != nullptr; ga = ga->next, gb = gb->next) {
            EXPECT_EQ(a.of(ga->material), b.of(gb->material));
            EXPECT_EQ(a.of(ga->texture), b.of(gb->texture));
            _tagFace* fb = gb->faces;
            for (_tagFace* fa = ga->faces; fa != nullptr; fa = fa->next, fb = fb->next) {
                EXPECT_EQ(a.of(fa), b.of(fb));
                EXPECT_TRUE(same_bits(fa->normal, fb->normal));
                const auto ra = Numbering::ring(fa);
                const auto rb = Numbering::ring(fb);
                EXPECT_EQ(ra.size(), rb.size());
                for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
                    const _tagEdge* ea = ra[i];
                    const _tagEdge* eb = rb[i];
                    EXPECT_EQ(a.of(ea->point), b.of(eb->point));
                    EXPECT_EQ(a.of(ea->uv), b.of(eb->uv));
                    EXPECT_EQ(a.of(ea->mate), b.of(eb->mate)) << "half-edge " << a.of(ea);
                    EXPECT_EQ(ea->rounding, eb->rounding);
                    EXPECT_TRUE(same_bits(ea->normal, eb->normal));
                    ++counts.halfEdges;
                    if (ea->mate != nullptr) ++counts.paired;
                    if (ea->next != nullptr) {
                        const auto p = static_cast<std::uint64_t>(ea->point->index);
                        const auto q = static_cast<std::uint64_t>(ea->next->point->index);
                        ++perEdge[std::min(p, q) << 32 | std::max(p, q)];
                    }
                }
            }
            EXPECT_EQ(fb, nullptr);
        }
        EXPECT_EQ(gb, nullptr);
        for (const auto& edge : perEdge) {
            if (edge.second >= 3) counts.crowdedEdges += edge.second;
        }
    }
    EXPECT_EQ(sb, nullptr);
    return counts;
}

TEST(ModelFastPath, RandomModelsComeOutAsTheListWalksBuildThem) {
    ORLK session;
    Counts total;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = RandomModel(seed).text();
        _tagModel* indexed = read(session, text, Lookups::Indexed);
        _tagModel* walked = read(session, text, Lookups::ListWalk);
        const Counts counts = expect_same(indexed, walked);
        total.halfEdges += counts.halfEdges;
        total.paired += counts.paired;
        total.crowdedEdges += counts.crowdedEdges;
        session.OLFreeModel(indexed);
        session.OLFreeModel(walked);
        if (HasFailure()) break;
    }
    // The models do reach what they are meant to: many pairs, and many crowded edges.
    EXPECT_GT(total.paired, total.halfEdges / 10);
    EXPECT_GT(total.crowdedEdges, 1000);
}

// Laid-out turns (model/turn_sums.h) on the random models, whose meshes hold every malformed
// case: every turn laid out where it can be, against every turn walked.
TEST(ModelFastPath, LaidOutTurnsComeOutAsWalkedOnRandomModels) {
    ORLK session;
    auto corner_values = [](_tagModel* model, std::size_t exactUpTo) {
        orlk::model::corner_normals(model, exactUpTo);
        std::vector<double> values;
        for (_tagShell* s = model->shells; s != nullptr; s = s->next) {
            for (_tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
                for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                    for (_tagEdge* e : Numbering::ring(f)) {
                        values.insert(values.end(), {e->normal->x, e->normal->y, e->normal->z});
                        delete e->normal;
                        e->normal = nullptr;
                    }
                }
            }
        }
        return values;
    };
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        _tagModel* model = read(session, RandomModel(seed).text(), Lookups::Indexed);
        const std::vector<double> walked = corner_values(model, static_cast<std::size_t>(-1));
        const std::vector<double> summed = corner_values(model, 0);
        ASSERT_EQ(walked.size(), summed.size());
        for (std::size_t i = 0; i < walked.size(); ++i) {
            ASSERT_NEAR(walked[i], summed[i], 1e-12) << "component " << i;
        }
        session.OLFreeModel(model);
    }
}

// A fan round point 0 built a few faces per face list, with rounding lines on the hub's edges
// (and on edges that do not exist yet) between the lists, and empty lists among them: the
// turns that the lines are found by change round the hub with every list, and not at all with
// an empty one.
std::string rounding_between_face_lists() {
    const int count = 120;
    std::string text = "<Shell>\n<XYZ>\n0 0 0\n";
    for (int k = 0; k < count; ++k) {
        text += std::to_string(std::cos(k * 0.05)) + ' ' + std::to_string(std::sin(k * 0.05)) +
                " 0.1\n";
    }
    text += "50 50 50\n</XYZ>\n";
    for (int k = 0; k + 1 < count; k += 3) {
        text += "<Faces>\n";
        for (int f = k; f < k + 3 && f + 1 < count; ++f) {
            const bool flipped = f % 7 == 3;  // some the other way round: open turns
            text += "<Face ix=\"0 " + std::to_string(1 + (flipped ? f + 1 : f)) + ' ' +
                    std::to_string(1 + (flipped ? f : f + 1)) + "\"/>\n";
        }
        text += "</Faces>\n<Faces>\n</Faces>\n<Edges>\n";
        for (const int to : {1 + k, 2 + k, 5 + k, count + 1, 0}) {
            text += "<Edge ix=\"0 " + std::to_string(to) + "\" WRnd=\"0." +
                    std::to_string(1 + k % 9) + "\"/>\n";
            text += "<Edge ix=\"" + std::to_string(to) + " 0\" WRnd=\"0.0" +
                    std::to_string(1 + k % 9) + "\"/>\n";
        }
        text += "</Edges>\n";
    }
    return text + "</Shell>\n";
}

// Random fans round point 0 over a few rim points, a face or three per face list in either
// direction (so edges repeat and turns split, join and grow at either end), with rounding
// lines on the hub's edges after every list: whatever the turns keep between lists must give
// what the walk gives.
std::string random_growing_fan(std::uint32_t seed) {
    std::mt19937 random(seed);
    const int rim = 3 + static_cast<int>(random() % 10);
    std::string text = "<Shell>\n<XYZ>\n0 0 0\n";
    for (int k = 0; k < rim; ++k) {
        text += std::to_string(std::cos(k * 0.4)) + ' ' + std::to_string(std::sin(k * 0.4)) + ' ' +
                std::to_string(static_cast<int>(random() % 3) - 1) + '\n';
    }
    text += "</XYZ>\n";
    for (int list = 0; list < 40; ++list) {
        text += "<Faces>\n";
        for (int f = static_cast<int>(random() % 4); f > 0; --f) {
            const int a = 1 + static_cast<int>(random() % rim);
            const int b = random() % 4 == 0 ? 1 + static_cast<int>(random() % rim) : 1 + a % rim;
            if (a == b) continue;
            const bool flipped = random() % 3 == 0;
            text += "<Face ix=\"0 " + std::to_string(flipped ? b : a) + ' ' +
                    std::to_string(flipped ? a : b) + "\"/>\n";
        }
        text += "</Faces>\n<Edges>\n";
        for (int line = 0; line < 3; ++line) {
            const int other = static_cast<int>(random() % (rim + 1));
            const bool out = random() % 2 == 0;
            text += "<Edge ix=\"" + std::to_string(out ? 0 : other) + ' ' +
                    std::to_string(out ? other : 0) + "\" WRnd=\"0." +
                    std::to_string(list % 9 + 1) + std::to_string(line) + "\"/>\n";
        }
        text += "</Edges>\n";
    }
    return text + "</Shell>\n";
}

TEST(ModelFastPath, RoundingLinesOnGrowingFansComeOutAsTheListWalksFindThem) {
    ORLK session;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = random_growing_fan(seed);
        _tagModel* indexed = read(session, text, Lookups::Indexed);
        _tagModel* walked = read(session, text, Lookups::ListWalk);
        expect_same(indexed, walked);
        session.OLFreeModel(indexed);
        session.OLFreeModel(walked);
        if (HasFailure()) break;
    }
}

// The hostile shapes, small enough for the list walks: the same records, mates, references,
// rounding weights and normals by either way.
TEST(ModelFastPath, HostileShapesComeOutAsTheListWalksBuildThem) {
    const std::pair<const char*, std::string> shapes[] = {
        {"zigzag fan", xv3gen::zigzag_fan(300)},
        {"scattered fan", xv3gen::scattered_fan(300)},
        {"rounded fan", xv3gen::rounded_fan(300)},
        {"colliding Ids", xv3gen::colliding_references(200)},
        {"repeated then empty groups", xv3gen::repeated_then_empty_groups(200)},
        {"flipped grid", xv3gen::flipped_grid(20, 20)},
        {"doubled grid", xv3gen::doubled_grid(20, 10)},
        {"soup", xv3gen::triangle_soup(300)},
        {"carriage returns", xv3gen::carriage_returns(3000)},
        {"cube", xv3gen::cube(1.0)},
        {"rounding lines between face lists", rounding_between_face_lists()},
    };
    ORLK session;
    for (const auto& [what, text] : shapes) {
        SCOPED_TRACE(what);
        _tagModel* indexed = read(session, text, Lookups::Indexed);
        _tagModel* walked = read(session, text, Lookups::ListWalk);
        expect_same(indexed, walked);
        session.OLFreeModel(indexed);
        session.OLFreeModel(walked);
    }
}

// The normals taken on two threads (faces and short turns split in halves, long turns after
// them in their order) are those of one thread, bit for bit: on the random models, whose meshes
// hold every malformed case, on the hostile shapes, and on rings of high valence, closed and
// open, where some corners of a laid-out turn are walked and others summed.
TEST(ModelFastPath, NormalsOnTwoThreadsComeOutAsOnOne) {
    auto bare = [](ORLK& session, const std::string& text,
                   orlk::model::ModelFaces* faces = nullptr) {
        _tagModel* model = session.OLAddModel("two.xv3");
        orlk::xv3::MemoryBytes bytes(text);
        orlk::xv3::LineReader lines(bytes);
        orlk::xv3::read_model_text(session, model, lines, Lookups::Indexed, faces);
        return model;
    };
    // The faces the reader lists as it makes them are those the walks visit, shell by shell.
    auto expect_listed = [](_tagModel* model, const orlk::model::ModelFaces& listed) {
        std::size_t s = listed.shells.size();
        ASSERT_EQ(listed.starts.size(), s + 1);
        for (_tagShell* shell = model->shells; shell != nullptr; shell = shell->next) {
            ASSERT_GT(s, 0u);
            --s;
            ASSERT_EQ(listed.shells[s], shell);
            std::vector<_tagFace*> walked;
            for (_tagFaces* g = shell->faceGroups; g != nullptr; g = g->next) {
                for (_tagFace* f = g->faces; f != nullptr; f = f->next) walked.push_back(f);
            }
            std::vector<_tagFace*> made(listed.faces.begin() + listed.starts[s],
                                        listed.faces.begin() + listed.starts[s + 1]);
            std::sort(walked.begin(), walked.end());
            std::sort(made.begin(), made.end());
            EXPECT_EQ(walked, made);
        }
        EXPECT_EQ(s, 0u);
    };
    auto normals = [](_tagModel* model) {
        std::vector<const _tagPoint*> all;
        for (_tagShell* s = model->shells; s != nullptr; s = s->next) {
            for (_tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
                for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                    all.push_back(f->normal);
                    for (_tagEdge* e : Numbering::ring(f)) all.push_back(e->normal);
                }
            }
        }
        return all;
    };
    std::vector<std::pair<std::string, std::string>> texts = {
        {"zigzag fan", xv3gen::zigzag_fan(3000)}, {"scattered fan", xv3gen::scattered_fan(2000)},
        {"sphere", xv3gen::sphere(400, 12)},      {"flipped grid", xv3gen::flipped_grid(30, 30)},
        {"soup", xv3gen::triangle_soup(500)},     {"doubled grid", xv3gen::doubled_grid(20, 10)},
    };
    std::string openFan = xv3gen::zigzag_fan(1500);
    const std::size_t last = openFan.rfind("<Face ");
    openFan.erase(last, openFan.find('\n', last) + 1 - last);  // one face less: an open chain
    texts.emplace_back("open zigzag fan", openFan);
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        texts.emplace_back("seed " + std::to_string(seed), RandomModel(seed).text());
    }
    ORLK session;
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        _tagModel* one = bare(session, text);
        session.OLModelNormal(one);
        orlk::model::corner_normals(one, orlk::model::kExactTurnMost);
        orlk::model::ModelFaces listed;
        _tagModel* two = bare(session, text, &listed);
        expect_listed(two, listed);
        orlk::model::normals_on_two_threads(two, orlk::model::kExactTurnMost, &listed);
        const auto a = normals(one);
        const auto b = normals(two);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(same_bits(a[i], b[i])) << "normal " << i;
            ASSERT_NE(b[i], nullptr) << "normal " << i;
        }
        session.OLFreeModel(one);
        session.OLFreeModel(two);
    }
}

// A closed, consistently oriented surface read in several face lists: every half-edge paired.
TEST(ModelFastPath, ClosedSurfaceSplitOverFaceListsIsPairedCompletely) {
    std::string text = "<Shell>\n<XYZ>\n";
    constexpr int n = 12;  // a ring of quads round a band, closed into a torus-like strip
    for (int j = 0; j < 2 * n; ++j)
        text += std::to_string(j) + " 0 " + std::to_string(j % 3) + "\n";
    text += "</XYZ>\n";
    auto at = [](int i, int k) { return (i % n) + n * (k % 2); };
    for (int half = 0; half < 2; ++half) {
        text += "<Faces>\n";
        for (int i = half * n / 2; i < (half + 1) * n / 2; ++i) {
            for (int k = 0; k < 2; ++k) {
                text += "<Face ix=\"" + std::to_string(at(i, k)) + ' ' +
                        std::to_string(at(i + 1, k)) + ' ' + std::to_string(at(i + 1, k + 1)) +
                        ' ' + std::to_string(at(i, k + 1)) + "\"/>\n";
            }
        }
        text += "</Faces>\n";
    }
    text += "</Shell>\n";
    ORLK session;
    _tagModel* indexed = read(session, text, Lookups::Indexed);
    _tagModel* walked = read(session, text, Lookups::ListWalk);
    const Counts counts = expect_same(indexed, walked);
    EXPECT_EQ(counts.halfEdges, 4 * 2 * n);
    EXPECT_EQ(counts.paired, counts.halfEdges);
    session.OLFreeModel(indexed);
    session.OLFreeModel(walked);
}

// The point table answers from the list once a record was added behind its back.
TEST(ModelFastPath, TablesFallBackToTheListWhenNotInStep) {
    ORLK session;
    _tagModel* model = session.OLAddModel("m");
    _tagShell* shell = model->shells = session.OLAddShell(model);
    orlk::model::ShellTables tables(session, shell);
    for (int i = 0; i < 3; ++i) tables.added(shell->points = session.OLAddPoint(shell, i, 0, 0));
    EXPECT_EQ(tables.point(2), shell->points);
    EXPECT_EQ(tables.point(3), nullptr);
    // A point added without the table: the list walk finds it, and the older ones still.
    shell->points = session.OLAddPoint(shell, 3, 0, 0);
    EXPECT_EQ(tables.point(3), shell->points);
    EXPECT_EQ(tables.point(0), session.OLSearchPoint(shell, 0));
    // A point not stored as the head repeats an index: the walk's answer (the head) wins.
    _tagPoint* const stray = session.OLAddPoint(shell, 9, 9, 9);
    EXPECT_EQ(stray->index, 4);
    tables.added(stray);
    EXPECT_EQ(tables.point(4), session.OLSearchPoint(shell, 4));
    EXPECT_EQ(tables.point(4), nullptr);
    EXPECT_EQ(tables.uv(0), nullptr);
    session.OLFreeModel(model);
}

// Pairing falls back to OLAddMate when the shell changed other than by one new face group.
TEST(ModelFastPath, PairingFallsBackWhenGroupsWereAddedBehindItsBack) {
    ORLK session;
    _tagModel* model = session.OLAddModel("m");
    _tagShell* shell = model->shells = session.OLAddShell(model);
    for (int i = 0; i < 4; ++i) shell->points = session.OLAddPoint(shell, i, i % 2, 0);
    orlk::model::MatePairing pairing(session, shell);
    auto group = [&](const char* line) {
        _tagFaces* g = shell->faceGroups = session.OLAddFaces(shell);
        std::string copy = line;
        g->faces = session.OLAddFaceEdge(g, copy.data());
    };
    group("ix=\"0 1 2\"");
    pairing.pair_new_group();
    group("ix=\"1 0 3\"");
    group("ix=\"2 1 3\"");  // two new groups since the last call
    pairing.pair_new_group();
    int paired = 0;
    for (_tagFaces* g = shell->faceGroups; g != nullptr; g = g->next) {
        for (_tagEdge* e : Numbering::ring(g->faces)) paired += e->mate != nullptr ? 1 : 0;
    }
    EXPECT_EQ(paired, 6);  // 0-1 with 1-0, 1-2 with 2-1, 1-3 with 3-1
    session.OLFreeModel(model);
}

// The line reader against fgets semantics spelt out byte by byte: at most 511 bytes, up to and
// including a newline, CR LF read as LF, other carriage returns kept; across chunk boundaries.
std::vector<std::string> reference_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') c = bytes[++i];
        line += c;
        if (c == '\n' || line.size() == orlk::xv3::kLineBufferSize - 1) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(ModelFastPath, LineReaderSplitsAsFgetsDoes) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        const std::size_t size = 70000 + random() % 140000;  // over one or more chunks
        const char alphabet[] = {'a', 'b', '<', '\r', '\n', ' '};
        while (bytes.size() < size) {
            const unsigned kind = random() % 10;
            if (kind == 0) {
                bytes.append(300 + random() % 900, 'x');  // longer than a line
            } else if (kind == 1) {
                bytes += "\r\n";
            } else {
                bytes += alphabet[random() % sizeof alphabet];
            }
        }
        orlk::xv3::MemoryBytes source(bytes);
        orlk::xv3::LineReader reader(source);
        orlk::xv3::LineBuffer line;
        std::vector<std::string> lines;
        while (reader.read(line)) lines.emplace_back(line);
        // NUL bytes are not in the alphabet, so each line is its text up to the NUL.
        EXPECT_EQ(lines, reference_lines(bytes)) << "round " << round;
    }
}

// Point and texture-coordinate lines give the values sscanf gives, to the bit, for every line
// that holds finite numbers (decimal or hexadecimal) and for what is not a number at all.
TEST(ModelFastPath, RealsAreReadAsSscanfReadsThem) {
    std::vector<std::string> lines = {"1 2 3\n",
                                      "-1.5 +2.25 3e2\n",
                                      ".5 5. -.5e-3\n",
                                      "1\n",
                                      "",
                                      "\n",
                                      "  \t 7 8\n",
                                      "\v\f\r1\r2\n",
                                      "1 2 x\n",
                                      "1,5 2 3\n",
                                      "- 1 2\n",
                                      ". 1\n",
                                      "0x1p3 2 3\n",
                                      "0X1.8P1 -0x.8 0x10\n",
                                      "1e-999 -1e-999 4.9e-324\n",
                                      "2.2250738585072011e-308 1e-310 1.7976931348623157e308\n",
                                      "1.0000000000000000000000000001 2 3\n",
                                      "3.14159265358979323846264338327950288 0.1 0.2\n",
                                      "1 2 3 4 5\n",
                                      "12abc 3 4\n",
                                      "\xa0 1 2 3\n",
                                      "1\xa0 2 3\n",
                                      "+-1 2 3\n",
                                      "1e5e5 2 3\n",
                                      "1..2 3\n",
                                      "00012 -0 +0.0\n"};
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        for (int k = 0; k < 3; ++k) {
            char number[64];
            const double value = std::uniform_real_distribution<double>(-1e6, 1e6)(random) *
                                 std::pow(10.0, static_cast<int>(random() % 40) - 20);
            const char* format = random() % 3 == 0 ? "%a" : random() % 2 ? "%.17g" : "%.6f";
            std::snprintf(number, sizeof number, format, value);
            line += std::string(number) + (k < 2 ? " " : "\n");
        }
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        for (int count = 1; count <= 3; ++count) {
            double fast[3] = {-7.0, -8.0, -9.0};
            double slow[3] = {-7.0, -8.0, -9.0};
            const int read = orlk::model::scan_reals(line, fast, count);
            int scanned = 0;
            if (count == 1) scanned = std::sscanf(line.c_str(), "%lf", &slow[0]);
            if (count == 2) scanned = std::sscanf(line.c_str(), "%lf%lf", &slow[0], &slow[1]);
            if (count == 3) {
                scanned = std::sscanf(line.c_str(), "%lf%lf%lf", &slow[0], &slow[1], &slow[2]);
            }
            EXPECT_EQ(read, scanned < 0 ? 0 : scanned) << "\"" << line << "\" " << count;
            EXPECT_EQ(std::memcmp(fast, slow, sizeof fast), 0) << "\"" << line << "\" " << count;
        }
    }
}

// Where sscanf would give a value that is not finite, the reader gives a finite one: the largest
// finite double of the sign for inf and for numbers beyond the range, 0 for nan. A scan stops
// where strtod stops, also in front of a cut-off exponent or a 0x without digits (where the C
// libraries differ among themselves), alike on every platform.
TEST(ModelFastPath, NonFiniteAndCutOffNumbersAreReadTheSameEverywhere) {
    constexpr double kMax = 1.7976931348623157e308;
    const struct {
        const char* line;
        int read;
        double values[3];
    } cases[] = {
        {"inf nan 1\n", 3, {kMax, 0.0, 1.0}},
        {"-INF Infinity -nan(0x1f)\n", 3, {-kMax, kMax, 0.0}},
        {"NaN() nan(_a9) +inf\n", 3, {0.0, 0.0, kMax}},
        {"1e999 -1e999 1e-999\n", 3, {kMax, -kMax, 0.0}},
        {"1e99999999999999999999 -0x1p99999 0x1p-99999\n", 3, {kMax, -kMax, 0.0}},
        {"1e 2 3\n", 1, {1.0, -8.0, -9.0}},
        {"1e+ 2\n", 1, {1.0, -8.0, -9.0}},
        {"0x 1 2\n", 1, {0.0, -8.0, -9.0}},
        {"0x1p 2 3\n", 1, {1.0, -8.0, -9.0}},
        {"infinit 1 2\n", 1, {kMax, -8.0, -9.0}},
        {"nan( 1 2\n", 1, {0.0, -8.0, -9.0}},
    };
    for (const auto& c : cases) {
        double values[3] = {-7.0, -8.0, -9.0};
        EXPECT_EQ(orlk::model::scan_reals(c.line, values, 3), c.read) << c.line;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(values[i], c.values[i]) << c.line << " " << i;
            EXPECT_FALSE(std::signbit(values[i]) && values[i] == 0.0) << c.line << " " << i;
        }
    }
    EXPECT_EQ(orlk::model::to_real("  -inf"), -kMax);
    EXPECT_EQ(orlk::model::to_real("nan"), 0.0);
    EXPECT_EQ(orlk::model::to_real("x"), 0.0);
}

}  // namespace
