// Placeholders until model building lands.
#include "orlk.h"

// Gives every ORLK model operation a body that ignores its arguments. Each operation that returns
// a record returns null, and each void one does nothing.
_tagModel* ORLK::OLAddModel(const char*) { return nullptr; }
_tagShell* ORLK::OLAddShell(_tagModel*) { return nullptr; }
_tagPoint* ORLK::OLAddPoint(_tagShell*, double, double, double) { return nullptr; }
_tagUV* ORLK::OLAddUV(_tagShell*, double, double) { return nullptr; }
_tagFaces* ORLK::OLAddFaces(_tagShell*) { return nullptr; }
_tagFace* ORLK::OLAddFace(_tagFaces*) { return nullptr; }
_tagEdge* ORLK::OLAddEdge(_tagFace*, _tagPoint*, _tagUV*) { return nullptr; }
_tagFace* ORLK::OLAddFaceEdge(_tagFaces*, char*) { return nullptr; }
void ORLK::OLAddMate(_tagShell*) {}
// Because this returns null, ListLookup::point finds no point, so set_edge_rounding and
// set_point_rounding return before writing any weight.
_tagPoint* ORLK::OLSearchPoint(_tagShell*, int) { return nullptr; }
_tagUV* ORLK::OLSearchUV(_tagShell*, int) { return nullptr; }
void ORLK::OLSearchMate(_tagShell*, _tagEdge*) {}
_tagMaterial* ORLK::OLSearchMaterial(_tagModel*, char*) { return nullptr; }
_tagTexture* ORLK::OLSearchTexture(_tagModel*, char*) { return nullptr; }
_tagMaterial* ORLK::OLAddMaterial(_tagModel*, char*) { return nullptr; }
_tagTexture* ORLK::OLAddTexture(_tagModel*, char*) { return nullptr; }
_tagRGB* ORLK::OLAddRGB(double, double, double) { return nullptr; }
void ORLK::OLSetEdgeRoundingUp(_tagShell*, char*) {}
void ORLK::OLSetPointRoundingUp(_tagShell*, char*) {}
_tagPoint* ORLK::OLNormal(_tagFace*) { return nullptr; }
void ORLK::OLModelNormal(_tagModel*) {}
void ORLK::OLModelVertexNormal(_tagModel*) {}
void ORLK::OLFreeModel(_tagModel*) {}
