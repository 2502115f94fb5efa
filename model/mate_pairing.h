// Pairing the half-edges of the shell that a load builds, after each face list, in time linear
// in the half-edges still waiting and the new ones, with the results of OLAddMate.
#ifndef ORINLINK_MODEL_MATE_PAIRING_H
#define ORINLINK_MODEL_MATE_PAIRING_H

#include "model/waiting_edges.h"
#include "orinlink/orlk.h"

namespace orlk::model {

// OLAddMate visits every half-edge (face groups from the head, faces from the head, rings from
// `edges`) and gives each one still unpaired the first unpaired half-edge, in that order, that
// runs the other way. So within one call a half-edge pairs with the first unpaired reverse
// half-edge before it in that order, if any waits, which a single pass with a table of waiting
// half-edges reproduces. A later call visits the new face group first and then the old one's
// leftovers, which stay unpaired and in order, of one direction per edge (two waiting ways round
// would have been paired): the new group is paired on its own, and its leftovers then meet the
// old ones, the first new with the first old, and so on, the rest of either queue waiting on,
// new ones first.
//
// This relies on face groups being added only at the head, each paired once after its faces,
// as a load does; when the shell has changed otherwise since the last call, OLAddMate pairs it.
class MatePairing {
public:
    MatePairing(ORLK& session, _tagShell* shell) : session_(session), shell_(shell) {}

    // Pairs what OLAddMate(shell) would pair now.
    void pair_new_group();
    // False once the shell changed otherwise and OLAddMate paired it as a whole.
    bool in_step() const { return inStep_; }

private:
    ORLK& session_;
    _tagShell* shell_;
    _tagFaces* paired_ = nullptr;  // the head face group at the last call
    bool inStep_ = true;
    WaitingEdges leftovers_;
    WaitingEdges group_;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_MATE_PAIRING_H
