// The records of a loaded model: plain structures with public fields, read directly by programs.
//
// A model holds shells, textures and materials; a shell holds points, texture coordinates and face
// groups; a face group holds faces; a face holds a ring of half-edges, one per corner.
//
// Lists: every list is doubly linked through `prev` and `next`, and its owner keeps the head. The
// head is the record created last; `next` leads to older records, `prev` to newer ones. Records
// with an `index` are numbered 0, 1, 2, ... in order of creation within their list (points and
// texture coordinates per shell, shells per model, faces per face group), so the head holds the
// largest index. Every record is made with `new` and released with `delete` on its own (a program
// may do both); ORLK::OLFreeModel releases a whole model. The records' operator new and delete
// are the library's: they carve records from large blocks of memory that it returns to the
// system once the last record in them is deleted, from any thread. Texts (`name`, `id`, `path`)
// are new[] blocks.
//
// Normals are `_tagPoint` records outside every list: `x`, `y`, `z` hold a unit vector.
//
// Cases the file format leaves open, as this library settles them:
// - A face line index that names no point of the shell skips that corner; a face left with no
//   corner at all is not added: OLAddFaceEdge then gives the group's current head, unchanged,
//   so storing its result as the head keeps the list whole.
// - A texture-coordinate index that names no coordinate leaves that corner's `uv` null.
// - A face with fewer than three corners, or with collinear corners, gets a finite unit normal:
//   (0, 0, 1) when its corners span no plane. No normal is ever NaN.
// - A face with one half-edge has null `prev` and `next`; walks over rings treat it as a ring of
//   one and never follow a null link. Such a half-edge spans no edge and is never paired.
// - A half-edge is never its own mate (a point repeated in a face line gives one that starts and
//   ends at the same point). OLAddEdge without a point makes no half-edge and gives null.
// - Walks around a point on an open border stop at the border and do not turn back the other
//   way; a corner there averages the faces reached on the way. Every walk is bounded, so a
//   malformed mesh cannot keep it going forever.
// - Corner normals of a face that has no face normal yet use one computed for it on the spot.
// - A colour value with fewer than three numbers gets 0 for the missing components.
// - Reals in point, texture-coordinate and attribute lines are read as strtod reads them in the
//   C locale, one after another: decimal and hexadecimal numbers, inf, infinity and nan in any
//   case; the decimal point is '.' whatever the program's locale, and a scan stops where strtod
//   stops (in front of a cut-off exponent such as "1e", or at the x of a 0x without digits).
//   Every value read is finite: inf, and any number beyond the double range, gives the largest
//   finite double of its sign (1.7976931348623157e308); nan gives 0; a number too small for a
//   double gives 0 of its sign. A rounding weight beyond the float range is then stored as the
//   float infinity of its sign.
// - A face whose corners span a plane gets its true unit normal at every scale: edge vectors far
//   from unit length (beyond 2^200, or below 2^-10, where the nudge of exact zeros to a
//   millionth would swamp them) are brought to unit length by a power of two before the cross
//   product, so a face at 1e78 or 1e-160 gets the normal of its copy at unit scale.
// - An empty Id names nothing: a texture or material with Id="" is found by no reference.
#ifndef ORINLINK_MODEL_H
#define ORINLINK_MODEL_H

#ifndef __cplusplus
#error "orinlink's headers are C++ (classes, std::string): compile this file as C++"
#endif

#include <cstddef>

// What the library exports: the class ORLK, its free functions, and the records' allocation.
#if defined(ORINLINK_STATIC)
#define ORLK_API
#elif defined(_WIN32)
#if defined(ORINLINK_BUILDING)
#define ORLK_API __declspec(dllexport)
#else
#define ORLK_API __declspec(dllimport)
#endif
#else
#define ORLK_API __attribute__((visibility("default")))
#endif

struct _tagModel;
struct _tagShell;
struct _tagFaces;
struct _tagFace;
struct _tagEdge;
struct _tagPoint;
struct _tagUV;
struct _tagTexture;
struct _tagMaterial;
struct _tagRGB;

// Fields keep their documented order; comments stay aligned for reading.
// clang-format off
struct _tagModel {
    char* name;                // the model's own copy of its name (the file name for a load)
    _tagShell* shells;         // head of the shell list
    _tagTexture* textures;     // head of the texture list
    _tagMaterial* materials;   // head of the material list
    _tagModel* next;           // the model loaded before this one, or null

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagShell {
    int index;                 // creation number within the model, from 0
    _tagFaces* faceGroups;     // head of the face-group list
    _tagPoint* points;         // head of the point list
    _tagUV* uvs;               // head of the texture-coordinate list
    unsigned char notLattice;  // 1, or 0 when the shell's start tag holds SS_LATTICE
    _tagShell* prev;
    _tagShell* next;
    _tagModel* model;          // owning model
    int userValue;             // 0 at creation; free for the program

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagFaces {
    _tagFace* faces;           // head of the face list
    _tagTexture* texture;      // texture of every face of the group, or null
    _tagMaterial* material;    // material of every face of the group, or null
    _tagFaces* prev;
    _tagFaces* next;
    _tagShell* shell;          // owning shell

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagFace {
    int index;                 // creation number within the face group, from 0
    _tagEdge* edges;           // the half-edge added last; its `next` is the first corner
    int userValue;             // 0 at creation; free for the program
    _tagPoint* normal;         // unit face normal, once normals are computed
    _tagFace* prev;
    _tagFace* next;
    _tagFaces* faceGroup;      // owning face group

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagEdge {
    _tagPoint* point;          // where the half-edge starts; it ends at next->point
    _tagUV* uv;                // texture coordinate of this corner, or null
    float rounding;            // edge rounding weight (WRnd), 1.0 at creation
    unsigned char userFlag;    // 0 at creation; free for the program
    _tagEdge* mate;            // opposite half-edge of the neighbouring face, or null
    _tagPoint* normal;         // unit corner normal, once normals are computed
    _tagEdge* prev;            // previous corner of the same face
    _tagEdge* next;            // following corner of the same face
    _tagFace* face;            // owning face

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagPoint {
    int index;                 // creation number within the shell, from 0
    double x;
    double y;
    double z;
    float rounding;            // point rounding weight (VRnd), 1.0 at creation
    _tagPoint* prev;
    _tagPoint* next;
    _tagEdge* edge;            // the newest half-edge starting here, or null
    _tagShell* shell;          // owning shell

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagUV {
    int index;                 // creation number within the shell, from 0
    double u;
    double v;                  // as stored by OLAddUV; the reader stores 1 minus the file's v
    _tagUV* prev;
    _tagUV* next;
    _tagShell* shell;          // owning shell

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagTexture {
    char* id;                  // the Id attribute, or null
    char* path;                // base directory, a backslash and the url attribute, or null
    int number;                // running texture number, given after a load
    int userValue;             // 0 after a load; free for the program
    void* userData;            // free for the program (an image handle, say); never touched
    _tagTexture* prev;
    _tagTexture* next;

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagMaterial {
    char* id;                  // the Id attribute, or null
    _tagRGB* diffuse;
    _tagRGB* specular;
    _tagRGB* emissive;
    double shininess;
    double alpha;              // 1 minus the transparency attribute
    double ambientIntensity;
    _tagMaterial* prev;
    _tagMaterial* next;
    void* userData;            // free for the program; never touched

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

struct _tagRGB {
    double r;
    double g;
    double b;

    ORLK_API static void* operator new(std::size_t size);
    ORLK_API static void operator delete(void* record) noexcept;
};

// clang-format on

#endif  // ORINLINK_MODEL_H
