// The XV3 reader's parts below OLKReadXV3, for tests and fuzzing: the tag-line state machine
// over any line source, and the work done once the whole text is read.
#ifndef ORINLINK_MODEL_IO_XV3_READER_H
#define ORINLINK_MODEL_IO_XV3_READER_H

#include "model/corner_normals.h"
#include "model_io/line_reader.h"
#include "orinlink/orlk.h"

namespace orlk::xv3 {

// How the reader finds points and texture coordinates by index and pairs mates. Both ways give
// the same model; the list walks of the public operations take time quadratic in the size of a
// shell, the indexes linear.
enum class Lookups { Indexed, ListWalk };

// Reads the lines into `model` (which a load has just made the current model) with the
// building operations of `orlk`, up to the end of the lines. A null model reads nothing. With
// `faces`, every shell and face made is listed there as it is made.
void read_model_text(ORLK& orlk, _tagModel* model, LineReader& lines,
                     Lookups lookups = Lookups::Indexed, model::ModelFaces* faces = nullptr);

// Numbers the model's textures from the head on with nextTextureNumber, then computes the face
// and corner normals; `faces` lists the model's faces when the reader listed them.
void finish_model(ORLK& orlk, _tagModel* model, const model::ModelFaces* faces = nullptr);

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_XV3_READER_H
