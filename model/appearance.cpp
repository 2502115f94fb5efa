// Texture and material definition lines, and the colour records of materials.
#include <string>
#include <string_view>

#include "model/conversions.h"
#include "model/keyword_scan.h"
#include "model/model_memory.h"
#include "model/no_throw.h"
#include "orinlink/orlk.h"

namespace {

// A null line reads as the empty text, so each attribute lookup then finds nothing and every field
// takes its fallback.
std::string_view line_view(const char* line) { return line != nullptr ? line : ""; }

// The Id attribute's value as a text of the record's own, or null when the line has no Id.
char* id_of(std::string_view line) {
    const auto id = orlk::keywords::attribute(line, "Id");
    return id.found ? orlk::model::copy_text(id.value) : nullptr;
}

// A colour attribute of three reals; components the value does not give are 0.
_tagRGB* colour(ORLK& session, std::string_view line, std::string_view keyword, double fallback) {
    const auto value = orlk::keywords::attribute(line, keyword);
    // A missing attribute gives a grey of the fallback in all three components: 0.7 gives (0.7,
    // 0.7, 0.7).
    if (!value.found) return session.OLAddRGB(fallback, fallback, fallback);
    double rgb[3] = {0.0, 0.0, 0.0};
    orlk::model::scan_reals(value.value, rgb, 3);
    return session.OLAddRGB(rgb[0], rgb[1], rgb[2]);
}

double real(std::string_view line, std::string_view keyword, double fallback) {
    const auto value = orlk::keywords::attribute(line, keyword);
    return value.found ? orlk::model::to_real(value.value) : fallback;
}

}  // namespace

// Each call makes a separate heap record, so a material owns three colour records of its own; an
// exception inside gives null instead of leaving the call.
_tagRGB* ORLK::OLAddRGB(double r, double g, double b) {
    return orlk::model::or_empty([&]() -> _tagRGB* { return new _tagRGB{r, g, b}; });
}

_tagTexture* ORLK::OLAddTexture(_tagModel* model, char* line) {
    return orlk::model::or_head(
        [&] { return model != nullptr ? model->textures : nullptr; },
        [&]() -> _tagTexture* {
            if (model == nullptr) return nullptr;
            const std::string_view text = line_view(line);
            auto* texture = new _tagTexture{};
            // The texture is linked in front before its fields are filled, so the newest texture
            // heads the model's list.
            orlk::model::link_in_front(texture, model->textures);
            texture->id = id_of(text);
            // The url is taken as written: absolute paths are prefixed too, slashes stay slashes.
            const auto url = orlk::keywords::attribute(text, "url");
            if (url.found) {
                std::string path;
                path.reserve(baseDirectory.size() + 1 + url.value.size());
                // The base directory, a backslash and the url are joined: base C:\models and url
                // wood.png give C:\models\wood.png, and with an empty directory the path starts
                // with the backslash.
                path.append(baseDirectory).append(1, '\\').append(url.value);
                texture->path = orlk::model::copy_text(path);
            }
            return texture;
        });
}

_tagMaterial* ORLK::OLAddMaterial(_tagModel* model, char* line) {
    return orlk::model::or_head(
        [&] { return model != nullptr ? model->materials : nullptr; },
        [&]() -> _tagMaterial* {
            if (model == nullptr) return nullptr;
            const std::string_view text = line_view(line);
            auto* material = new _tagMaterial{};
            orlk::model::link_in_front(material, model->materials);
            material->id = id_of(text);
            // Missing colours fall back to greys: 0.7 diffuse, 0.2 specular and, below, 0.04
            // emissive.
            material->diffuse = colour(*this, text, "diffuseColor=", 0.7);
            material->specular = colour(*this, text, "specularColor=", 0.2);
            // Transparency is stored as its complement: transparency=0.25 gives alpha 0.75, and a
            // line without it gives alpha 1.
            material->alpha = 1.0 - real(text, "transparency=", 0.0);
            // Shininess and ambient intensity both fall back to 0.2 and are taken as read, with no
            // clamping.
            material->shininess = real(text, "shininess=", 0.2);
            material->ambientIntensity = real(text, "ambientIntensity=", 0.2);
            material->emissive = colour(*this, text, "emissiveColor=", 0.04);
            return material;
        });
}
