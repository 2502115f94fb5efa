// The pieces every generated model text is made of: numbers, index lists and one shell's lists.
#ifndef ORINLINK_TOOLS_XV3GEN_SHELL_WRITER_H
#define ORINLINK_TOOLS_XV3GEN_SHELL_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

namespace xv3gen {

struct Vec3 {
    double x, y, z;
};
struct Vec2 {
    double u, v;
};
struct Face {
    std::vector<int> points;
    std::vector<int> uvs;
};

inline std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value == 0.0 ? 0.0 : value);  // no "-0"
    return buffer;
}

inline std::string index_list(const std::vector<int>& indexes) {
    std::string text;
    for (int index : indexes) {
        if (!text.empty()) text += ' ';
        text += std::to_string(index);
    }
    return text;
}

// One shell's lists, in the order a reader expects them; face groups carry their references.
class ShellWriter {
public:
    explicit ShellWriter(std::string& out) : out_(out) {}

    void start(const std::string& id) { out_ += "<Shell Id=\"" + id + "\">\n"; }
    void points(const std::vector<Vec3>& points) {
        out_ += "<XYZ>\n";
        for (const Vec3& p : points) {
            out_ += number(p.x) + ' ' + number(p.y) + ' ' + number(p.z) + '\n';
        }
        out_ += "</XYZ>\n";
    }
    // `uvs` hold v as pictures have it, from the bottom up; the file runs the other way.
    void uvs(const std::vector<Vec2>& uvs) {
        out_ += "<UV>\n";
        for (const Vec2& t : uvs) out_ += number(t.u) + ' ' + number(1.0 - t.v) + '\n';
        out_ += "</UV>\n";
    }
    void faces(const std::vector<Face>& faces, const std::string& material,
               const std::string& texture) {
        out_ += "<Faces>\n";
        if (!material.empty()) out_ += "<Material Ref=\"" + material + "\"/>\n";
        if (!texture.empty()) out_ += "<Texture Ref=\"" + texture + "\"/>\n";
        for (const Face& face : faces) {
            out_ += "<Face ix=\"" + index_list(face.points) + "\"";
            if (!face.uvs.empty()) out_ += " tx=\"" + index_list(face.uvs) + "\"";
            out_ += "/>\n";
        }
        out_ += "</Faces>\n";
    }
    void end() { out_ += "</Shell>\n"; }

private:
    std::string& out_;
};

}  // namespace xv3gen

#endif  // ORINLINK_TOOLS_XV3GEN_SHELL_WRITER_H
