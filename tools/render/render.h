// Draws a loaded model off-screen with Mesa's OSMesa and writes the picture as PNG.
#ifndef ORINLINK_TOOLS_RENDER_RENDER_H
#define ORINLINK_TOOLS_RENDER_RENDER_H

#include <string>
#include <vector>

#include "tools/render/mesh_arrays.h"

struct _tagModel;

namespace orinrender {

// Where the camera looks from: iso from the front, right and above (x, -y and z all towards the
// viewer); front from -y; top from +z with +y up; side from +x. z is up in every view but top.
enum class View { iso, front, top, side };

struct Options {
    int width = 800;
    int height = 600;
    View view = View::iso;
    Normals normals = Normals::corner;
    bool edges = false;
};

constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;

// Three bytes a pixel, RGB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Colours of the picture, for readers that look at it.
constexpr unsigned char kBackground[3] = {255, 255, 255};
constexpr unsigned char kTextColour[3] = {40, 40, 40};
constexpr unsigned char kEdgeColour[3] = {30, 30, 30};
constexpr unsigned char kBorderColour[3] = {230, 0, 200};

// The band at the bottom of a picture of this size that holds the caption (the file name, the
// counts of faces and points); the model is drawn above it.
int caption_band(int width, int height);

// Draws `model` as `options` ask, with `title` (the file name) and the counts in the caption.
// A model without a face to draw gives a picture that says it is empty. Returns an empty text,
// or why OSMesa cannot draw.
std::string draw(_tagModel* model, const std::string& title, const Options& options, Picture& out);

// The same from arrays built beforehand.
std::string draw(const MeshArrays& mesh, const std::string& title, const Options& options,
                 Picture& out);

// The PNG file's bytes for `picture`; an empty text, or why libpng cannot make them.
std::string encode_png(const Picture& picture, std::string& bytes);

}  // namespace orinrender

#endif  // ORINLINK_TOOLS_RENDER_RENDER_H
