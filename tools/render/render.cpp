// Off-screen drawing with OSMesa and legacy OpenGL: vertex arrays for the faces, lines for edges
// and open borders, stb_easy_font quads for the caption.
#include "tools/render/render.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace orinrender {
namespace {

// The eye's axes in model coordinates: x to the right, y up, z towards the viewer.
struct Basis {
    double x[3], y[3], z[3];
};

Basis basis(View view) {
    switch (view) {
        case View::front:
            return {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
        case View::top:
            return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        case View::side:
            return {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
        case View::iso:
            break;
    }
    const double a = 1.0 / std::sqrt(2.0), b = 1.0 / std::sqrt(6.0), c = 1.0 / std::sqrt(3.0);
    return {{a, a, 0}, {-b, b, 2 * b}, {c, -c, c}};
}

double dot(const double axis[3], const float* p) {
    return axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
}

// The extent of what is drawn, in eye coordinates.
struct Extent {
    double low[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double high[3] = {-low[0], -low[1], -low[2]};
    bool empty() const { return !(low[0] <= high[0]); }

    void add(const Basis& e, const std::vector<float>& values, std::size_t stride,
             std::size_t offset) {
        for (std::size_t i = offset; i + 3 <= values.size(); i += stride) {
            const float* p = &values[i];
            const double v[3] = {dot(e.x, p), dot(e.y, p), dot(e.z, p)};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], v[k]);
                high[k] = std::max(high[k], v[k]);
            }
        }
    }
};

// The scale of the caption's font: one unit of stb_easy_font per pixel up to 300 pixels, then
// one more for every 300.
int text_scale(int width, int height) { return std::max(1, std::min(width, height) / 300); }

// stb_easy_font takes its text as a mutable char*; only printable ASCII has glyphs.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) out += (c >= 32 && c < 127) ? c : '?';
    return out;
}

// Draws `text` with its top-left corner at (x, y) in pixels from the top-left of the picture.
void draw_text(const std::string& text, float x, float y, float scale) {
    std::string mutableText = printable(text);
    std::vector<char> quads(mutableText.size() * 300 + 64);
    const int count = stb_easy_font_print(0, 0, mutableText.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size()));
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(scale, scale, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 16, quads.data());
    glDrawArrays(GL_QUADS, 0, count * 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

int text_width(const std::string& text) {
    std::string mutableText = printable(text);
    return stb_easy_font_width(mutableText.data());
}

// Draws `count` vertices from vertex `first` of interleaved arrays in `format`. glDrawArrays
// counts in GLint and GLsizei, so a huge range goes in pieces of whole lines and triangles, each
// from an array pointer of its own.
void draw_arrays(GLenum format, GLenum mode, const std::vector<float>& vertices,
                 std::size_t floatsPerVertex, std::size_t first, std::size_t count) {
    const std::size_t piece = std::size_t{3} << 28;  // a multiple of 2 and of 3
    while (count > 0) {
        const std::size_t n = std::min(count, piece);
        glInterleavedArrays(format, 0, vertices.data() + first * floatsPerVertex);
        glDrawArrays(mode, 0, static_cast<GLsizei>(n));
        first += n;
        count -= n;
    }
}

void draw_lines(const std::vector<float>& vertices, const unsigned char rgb[3], float width) {
    if (vertices.empty()) return;
    glColor3ub(rgb[0], rgb[1], rgb[2]);
    glLineWidth(width);
    draw_arrays(GL_V3F, GL_LINES, vertices, 3, 0, vertices.size() / 3);
}

// Lights in eye space: a key light from the upper left and a weaker fill from the right,
// both from the viewer's side. One-sided lighting: a face whose normal points away from the
// viewer gets the ambient light only and shows dark, so a flipped face stands out.
void set_lights() {
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat key[] = {-0.5f, 0.6f, 1, 0}, keyColour[] = {0.75f, 0.75f, 0.75f, 1};
    const GLfloat fillLight[] = {0.6f, -0.1f, 1, 0}, fillColour[] = {0.35f, 0.35f, 0.35f, 1};
    const GLfloat none[] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightfv(GL_LIGHT0, GL_POSITION, key);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, keyColour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT1, GL_POSITION, fillLight);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, fillColour);
    glLightfv(GL_LIGHT1, GL_SPECULAR, none);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
}

void draw_model(const MeshArrays& mesh, const Options& options, int band) {
    const Basis e = basis(options.view);
    Extent extent;
    extent.add(e, mesh.triangles, 6, 3);
    extent.add(e, mesh.edges, 3, 0);
    extent.add(e, mesh.borders, 3, 0);
    if (extent.empty()) return;

    // The model's extent fills the area above the caption, less a margin on every side.
    const int areaW = options.width, areaH = options.height - band;
    glViewport(0, band, areaW, areaH);
    const double fill = 0.88;
    double halfX = (extent.high[0] - extent.low[0]) / 2,
           halfY = (extent.high[1] - extent.low[1]) / 2;
    if (!(halfX > 0) && !(halfY > 0)) halfX = halfY = 1;       // a single point
    double perUnit = std::numeric_limits<double>::infinity();  // pixels per model unit
    if (halfX > 0) perUnit = std::min(perUnit, fill * areaW / (2 * halfX));
    if (halfY > 0) perUnit = std::min(perUnit, fill * areaH / (2 * halfY));
    const double cx = (extent.low[0] + extent.high[0]) / 2;
    const double cy = (extent.low[1] + extent.high[1]) / 2;
    const double w = areaW / (2 * perUnit), h = areaH / (2 * perUnit);
    const double depth = extent.high[2] - extent.low[2];
    const double slack = std::max(depth * 0.01, 1e-6 * std::max(w, h));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - w, cx + w, cy - h, cy + h, -extent.high[2] - slack, -extent.low[2] + slack);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    set_lights();  // while the model-view matrix is the identity: the lights are in eye space

    const GLdouble view[16] = {e.x[0], e.y[0], e.z[0], 0, e.x[1], e.y[1], e.z[1], 0,
                               e.x[2], e.y[2], e.z[2], 0, 0,      0,      0,      1};
    glLoadMatrixd(view);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    if (!mesh.triangles.empty()) {
        // Faces sit a little behind their own edges, so that the lines are not half hidden.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
        glEnable(GL_LIGHTING);
        for (const GroupRange& group : mesh.groups) {
            glColor3fv(group.rgb);
            draw_arrays(GL_N3F_V3F, GL_TRIANGLES, mesh.triangles, 6, group.first, group.count);
        }
        glDisable(GL_LIGHTING);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    const float thin = static_cast<float>(text_scale(options.width, options.height));
    draw_lines(mesh.edges, kEdgeColour, thin);
    draw_lines(mesh.borders, kBorderColour, 2 * thin);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_DEPTH_TEST);
}

// "1,000,000" for 1000000.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void draw_caption(const MeshArrays& mesh, const std::string& title, const Options& options,
                  bool nothingDrawn) {
    glViewport(0, 0, options.width, options.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, options.width, options.height, 0, -1, 1);  // pixels from the top left
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(kTextColour[0], kTextColour[1], kTextColour[2]);

    const int scale = text_scale(options.width, options.height);
    const int band = caption_band(options.width, options.height);
    std::string counts = "   " + grouped(mesh.faces) + (mesh.faces == 1 ? " face, " : " faces, ") +
                         grouped(mesh.points) + (mesh.points == 1 ? " point" : " points");
    if (mesh.leftOut > 0) counts += ", " + grouped(mesh.leftOut) + " left out (not finite)";
    const float textHeight = 7.0f * scale;  // stb_easy_font's capitals are 7 units high
    draw_text(title + counts, 4.0f * scale,
              static_cast<float>(options.height) - (band + textHeight) / 2, scale);

    if (nothingDrawn) {
        const std::string what = mesh.faces == 0 ? "empty model" : "no face to draw";
        const int big = 2 * scale;
        const float x = (options.width - static_cast<float>(text_width(what)) * big) / 2;
        const float y = (options.height - band - 7.0f * big) / 2;
        draw_text(what, std::max(0.0f, x), std::max(0.0f, y), static_cast<float>(big));
    }
}

struct ContextDeleter {
    void operator()(osmesa_context* context) const { OSMesaDestroyContext(context); }
};

}  // namespace

int caption_band(int width, int height) {
    const int scale = text_scale(width, height);
    return std::min(height / 4, 16 * scale);
}

std::string draw(_tagModel* model, const std::string& title, const Options& options, Picture& out) {
    return draw(build_arrays(model, options.normals, options.edges), title, options, out);
}

std::string draw(const MeshArrays& mesh, const std::string& title, const Options& options,
                 Picture& out) {
    const int width = options.width, height = options.height;
    if (width < kMinSide || height < kMinSide || width > kMaxSide || height > kMaxSide) {
        return "a picture is between 16 and 8192 pixels wide and high";
    }
    std::unique_ptr<osmesa_context, ContextDeleter> context(
        OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr));
    if (!context) {
        return "OSMesa cannot make a drawing context";
    }
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    if (!OSMesaMakeCurrent(context.get(), rgba.data(), GL_UNSIGNED_BYTE, width, height)) {
        return "OSMesa cannot draw into a picture of this size";
    }
    glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const bool nothingDrawn = mesh.triangles.empty() && mesh.edges.empty() && mesh.borders.empty();
    draw_model(mesh, options, caption_band(width, height));
    draw_caption(mesh, title, options, nothingDrawn);
    glFinish();
    const GLenum fault = glGetError();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    if (fault != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "OpenGL error 0x%04x while drawing", fault);
        return text;
    }

    // OSMesa's rows run from the bottom up.
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        const unsigned char* from = &rgba[static_cast<std::size_t>(height - 1 - row) * width * 4];
        unsigned char* to = &out.rgb[static_cast<std::size_t>(row) * width * 3];
        for (int x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    }
    return {};
}

}  // namespace orinrender
