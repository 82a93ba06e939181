#include "game/flow/SceneSetup.h"

bool InitialiseGameScene() {
    return true;
}
