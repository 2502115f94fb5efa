// Reading the index lists of one face line.
#include "model/face_tokens.h"

#include <algorithm>

#include "model/conversions.h"
#include "model/keyword_scan.h"

namespace orlk::model {

FaceTokens::FaceTokens(std::string_view line) : line_(line) {
    const int points = keywords::after(line_, 0, "ix=\"");
    if (points < 0) return;
    hasPoints_ = true;
    pointPos_ = static_cast<std::size_t>(points);
    // The coordinate list counts only when it stands after the start of the point list.
    const int uvs = keywords::after(line_, points, "tx=\"");
    if (uvs < 0) return;
    hasUvs_ = true;
    uvPos_ = static_cast<std::size_t>(uvs);
}

FaceTokens::Token FaceTokens::read(std::size_t& pos) const {
    const std::size_t start = pos;
    while (pos < line_.size() && line_[pos] != ' ' && line_[pos] != '"') ++pos;
    const std::string_view text = line_.substr(start, std::min(pos - start, kTokenMax));
    if (pos >= line_.size()) return {text, true};
    const bool quote = line_[pos] == '"';
    ++pos;  // past exactly the one ending character
    return {text, quote};
}

bool FaceTokens::next(CornerIndexes& corner) {
    if (!hasPoints_ || done_) return false;
    const Token point = read(pointPos_);
    corner.point = to_int(point.text);
    corner.hasUv = hasUvs_;
    corner.uv = 0;
    // The coordinate list is read token for token beside the point list, past its own closing
    // quote if it is the shorter one, and never past the end of the line.
    if (hasUvs_) corner.uv = to_int(read(uvPos_).text);
    done_ = point.endsList;
    return true;
}

}  // namespace orlk::model
