// Corner normals round points of high valence: the laid-out turns against the face-by-face walk,
// on fans, cones, spheres with dense poles and randomized rings. The two may differ only by the
// rounding of their sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/cap_tree.h"
#include "model/corner_normals.h"
#include "model_io/line_reader.h"
#include "model_io/xv3_reader.h"
#include "orinlink/orlk.h"
#include "tools/xv3gen/xv3gen.h"

namespace {

constexpr std::size_t kWalkAlways = std::numeric_limits<std::size_t>::max();

_tagModel* read(ORLK& session, const std::string& text) {
    _tagModel* model = session.OLAddModel("turns.xv3");
    orlk::xv3::MemoryBytes bytes(text);
    orlk::xv3::LineReader lines(bytes);
    orlk::xv3::read_model_text(session, model, lines);
    session.OLModelNormal(model);
    return model;
}

template <class Visit>
void each_corner(_tagModel* model, Visit&& visit) {
    for (_tagShell* s = model->shells; s != nullptr; s = s->next) {
        for (_tagFaces* g = s->faceGroups; g != nullptr; g = g->next) {
            for (_tagFace* f = g->faces; f != nullptr; f = f->next) {
                _tagEdge* e = f->edges;
                for (int n = 0; e != nullptr && n < 1000; ++n) {
                    visit(e);
                    e = e->next;
                    if (e == f->edges) break;
                }
            }
        }
    }
}

struct Corner {
    double x, y, z;
};

// The corner normals that the pass gives with turns walked up to `exactUpTo` faces; the normal
// records are released again.
std::vector<Corner> corners(_tagModel* model, std::size_t exactUpTo) {
    orlk::model::corner_normals(model, exactUpTo);
    std::vector<Corner> out;
    each_corner(model, [&](_tagEdge* e) {
        out.push_back({e->normal->x, e->normal->y, e->normal->z});
        delete e->normal;
        e->normal = nullptr;
    });
    return out;
}

// Every corner normal within 1e-12 of the walk's, per component; gives the largest difference.
double expect_as_walked(_tagModel* model, std::size_t exactUpTo, const std::string& what) {
    const std::vector<Corner> walked = corners(model, kWalkAlways);
    const std::vector<Corner> summed = corners(model, exactUpTo);
    EXPECT_EQ(walked.size(), summed.size()) << what;
    double largest = 0.0;
    for (std::size_t i = 0; i < walked.size() && i < summed.size(); ++i) {
        const double d =
            std::max({std::fabs(walked[i].x - summed[i].x), std::fabs(walked[i].y - summed[i].y),
                      std::fabs(walked[i].z - summed[i].z)});
        largest = std::max(largest, d);
        if (d > 1e-12) {
            ADD_FAILURE() << what << ": corner " << i << " differs by " << d;
            break;
        }
    }
    return largest;
}

// A ring of `count` triangles round point 0, the rim at the given heights and radii; `open`
// leaves out the last triangle, `groups` spreads the triangles over that many face lists (so
// face indexes repeat), `flip` turns every flip-th triangle the other way round.
struct Ring {
    std::vector<double> heights;
    std::vector<double> radii;
    double apex = 0.0;
    bool open = false;
    int groups = 1;
    int flip = 0;
};

std::string ring_text(const Ring& r) {
    const int count = static_cast<int>(r.heights.size());
    std::string text = "<Shell>\n<XYZ>\n0 0 " + std::to_string(r.apex) + "\n";
    char line[128];
    for (int k = 0; k < count; ++k) {
        const double angle = 2.0 * 3.14159265358979323846 * k / count;
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", r.radii[k] * std::cos(angle),
                      r.radii[k] * std::sin(angle), r.heights[k]);
        text += line;
    }
    text += "</XYZ>\n";
    const int faces = r.open ? count - 1 : count;
    const int perGroup = (faces + r.groups - 1) / r.groups;
    for (int k = 0; k < faces; ++k) {
        if (k % perGroup == 0) text += k == 0 ? "<Faces>\n" : "</Faces>\n<Faces>\n";
        const int a = 1 + k;
        const int b = 1 + (k + 1) % count;
        const bool flipped = r.flip > 0 && k % r.flip == r.flip - 1;
        text += "<Face ix=\"0 " + std::to_string(flipped ? b : a) + ' ' +
                std::to_string(flipped ? a : b) + "\"/>\n";
    }
    return text + "</Faces>\n</Shell>\n";
}

Ring flat_ring(int count, double apex) {
    Ring r;
    r.heights.assign(count, 0.0);
    r.radii.assign(count, 1.0);
    r.apex = apex;
    return r;
}

TEST(HighValence, FansAndConesComeOutAsWalked) {
    // A flat fan (every face within the angle), shallow and steep cones (steep: opposite faces
    // beyond 75 degrees), open ones, and fans whose faces lie in several face lists.
    struct Case {
        const char* what;
        int count;
        double apex;
        bool open;
        int groups;
    };
    const Case cases[] = {
        {"flat fan", 3000, 0.0, false, 1},        {"shallow cone", 3000, 0.2, false, 1},
        {"steep cone", 3000, 3.0, false, 1},      {"open steep cone", 2000, 3.0, true, 1},
        {"cone in 7 lists", 2000, 1.0, false, 7}, {"open fan in 3 lists", 1500, 0.0, true, 3},
        {"ring of 60", 60, 2.0, false, 1},
    };
    for (const Case& c : cases) {
        ORLK session;
        Ring r = flat_ring(c.count, c.apex);
        r.open = c.open;
        r.groups = c.groups;
        _tagModel* model = read(session, ring_text(r));
        for (std::size_t exact : {std::size_t{0}, std::size_t{3}, orlk::model::kExactTurnMost}) {
            expect_as_walked(model, exact,
                             std::string(c.what) + ", walked up to " + std::to_string(exact));
        }
        session.OLFreeModel(model);
    }
}

TEST(HighValence, SpheresWithDensePolesComeOutAsWalked) {
    for (const int slices : {200, 1500}) {
        ORLK session;
        _tagModel* model = read(session, xv3gen::sphere(slices, 12));
        expect_as_walked(model, orlk::model::kExactTurnMost,
                         "sphere of " + std::to_string(slices) + " slices");
        expect_as_walked(model, 0, "sphere, every turn laid out");
        session.OLFreeModel(model);
    }
}

TEST(HighValence, RandomizedRingsComeOutAsWalked) {
    std::mt19937 random(13);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    double largest = 0.0;
    for (int round = 0; round < 40; ++round) {
        const int count = std::uniform_int_distribution<int>(50, 1200)(random);
        Ring r;
        // Smooth rings, jagged rings, and rings whose normals jump about.
        const double jag = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 0.3 : 3.0;
        for (int k = 0; k < count; ++k) {
            r.heights.push_back(std::sin(k * 0.05) * 0.5 + uniform(-jag, jag));
            r.radii.push_back(uniform(0.2, 2.0));
        }
        r.apex = uniform(-1.0, 1.0);
        r.open = round % 4 == 1;
        r.groups = round % 5 == 2 ? 4 : 1;
        r.flip = round % 7 == 3 ? 11 : 0;
        ORLK session;
        _tagModel* model = read(session, ring_text(r));
        SCOPED_TRACE("round " + std::to_string(round));
        largest = std::max(largest, expect_as_walked(model, 0, "every turn laid out"));
        largest = std::max(largest, expect_as_walked(model, orlk::model::kExactTurnMost, "hub"));
        session.OLFreeModel(model);
        if (HasFailure()) break;
    }
    RecordProperty("largest_difference", std::to_string(largest));
}

// Normals that turn anything but smoothly round the point: neighbours alternating steeply or
// nearly opposite, a few tight clusters, heights at random; round closed rings and open chains,
// in one face list or several.
// The faces that count for a corner lie scattered round the point, and still the same ones count.
TEST(HighValence, ScatteredNormalsComeOutAsWalked) {
    std::mt19937 random(29);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    struct Case {
        const char* what;
        std::function<double(int)> height;
        bool randomRadii;
    };
    const double levels[3] = {0.3, 0.31, -2.0};
    const Case cases[] = {
        {"alternating", [](int k) { return k % 2 == 0 ? 1.0 : -1.0; }, false},
        {"antipodal", [](int k) { return k % 2 == 0 ? 40.0 : -40.0; }, false},
        {"clustered", [&](int) { return levels[random() % 3] + uniform(-1e-6, 1e-6); }, false},
        {"scattered", [&](int) { return uniform(-3.0, 3.0); }, true},
    };
    // In several face lists, face indexes repeat round the point and turns end early.
    for (const Case& c : cases) {
        for (const int groups : {1, 2, 5}) {
            for (const bool open : {false, true}) {
                Ring r;
                for (int k = 0; k < 2500; ++k) {
                    r.heights.push_back(c.height(k));
                    r.radii.push_back(c.randomRadii ? uniform(0.5, 1.5) : 1.0);
                }
                r.open = open;
                r.groups = groups;
                ORLK session;
                _tagModel* model = read(session, ring_text(r));
                expect_as_walked(model, orlk::model::kExactTurnMost,
                                 std::string(c.what) + (open ? ", open" : ", closed") + " in " +
                                     std::to_string(groups) + " lists");
                session.OLFreeModel(model);
            }
        }
    }
}

// The k-d tree on its own against counting face by face: caps whose border passes exactly
// through normals (dot products equal to the threshold), normals all alike, antipodal pairs,
// and normals switched on and off in any order.
TEST(HighValence, CapTreeCountsWhatTheWalkCounts) {
    const double t = std::cos(75.0 * 3.14159265 / 180.0);
    const double s = std::sqrt(1.0 - t * t);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<orlk::model::Normal3> normals;
    for (int i = 0; i < 300; ++i) {
        normals.push_back({t, s, 0.0});       // exactly at the threshold of (1, 0, 0)
        normals.push_back({t, 0.0, -s});      // likewise
        normals.push_back({1.0, 0.0, 0.0});   // all alike
        normals.push_back({-1.0, 0.0, 0.0});  // antipodal
        orlk::model::Normal3 v{unit(random), unit(random), unit(random)};
        const double length = std::sqrt(orlk::model::dot(v, v));
        normals.push_back({v.x / length, v.y / length, v.z / length});
    }
    orlk::model::CapTree tree(normals, t);
    std::vector<bool> active(normals.size(), false);
    const orlk::model::Normal3 owns[] = {
        {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}, normals[4], normals[9]};
    for (int round = 0; round < 200; ++round) {
        for (int flips = 0; flips < 40; ++flips) {
            const std::size_t k = random() % normals.size();
            active[k] = !active[k];
            tree.set_active(k, active[k]);
        }
        for (const orlk::model::Normal3& own : owns) {
            orlk::model::Normal3 walked{0.0, 0.0, 0.0};
            for (std::size_t k = 0; k < normals.size(); ++k) {
                if (active[k] && orlk::model::dot(own, normals[k]) >= t)
                    walked = orlk::model::plus(walked, normals[k]);
            }
            orlk::model::Normal3 summed{0.0, 0.0, 0.0};
            tree.add_within(own, summed);
            ASSERT_NEAR(summed.x, walked.x, 1e-9) << "round " << round;
            ASSERT_NEAR(summed.y, walked.y, 1e-9) << "round " << round;
            ASSERT_NEAR(summed.z, walked.z, 1e-9) << "round " << round;
        }
    }
}

// The public pass runs the same way: a fan of 20,000 faces gets its normals, every corner a unit
// vector, the hub's corners all within the angle of each other and so all alike.
TEST(HighValence, ALargeFanLoadsWithUnitCornerNormals) {
    ORLK session;
    _tagModel* model = read(session, xv3gen::fan(20000));
    session.OLModelVertexNormal(model);
    std::size_t hubCorners = 0;
    const _tagPoint* first = nullptr;
    each_corner(model, [&](_tagEdge* e) {
        const _tagPoint* n = e->normal;
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(n->x * n->x + n->y * n->y + n->z * n->z, 1.0, 1e-12);
        if (e->point->index != 0) return;
        ++hubCorners;
        if (first == nullptr) first = n;
        EXPECT_NEAR(n->z, first->z, 1e-12);
    });
    EXPECT_EQ(hubCorners, 20000u);
    session.OLFreeModel(model);
}

}  // namespace
