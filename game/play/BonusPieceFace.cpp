/*
 * Records a piece's face picture, null as empty, and puts it on material 0 only when the node
 * exists and the picture isn't null.
 */
#include "game/play/BonusPieceFace.h"

#include "engine/video/Node3D.h"

void SetPieceFace(EBonusPieces pieces, int32_t index, const char* picture) {
    PieceRecord(pieces, index).picture = picture != nullptr ? picture : "";
    CNode3D* node = FindPiece(pieces, index);
    if (node == nullptr || picture == nullptr) {
        return;
    }
    node->SetMaterialPicture(kPieceFaceMaterial, picture);
}
