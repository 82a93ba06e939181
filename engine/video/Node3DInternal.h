// Engine-only parts of the 3D nodes: the frame cycle's hooks and the renderer objects behind a
// node. Game code never includes this file (the boundary check of `make test` enforces it).
#pragma once

#include "engine/video/Node3D.h"

#include <string>

class CVideoDevice;

// The renderer objects behind a node.
struct CNode3DInternal {
    static irr::scene::ISceneNode* SceneNode(const CNode3D& node) { return node.SceneNode(); }
    static irr::scene::IAnimatedMesh* Mesh(const CNode3D& node) { return node.Mesh(); }
    static irr::video::ITexture* Texture(const CNode3D& node) { return node.Texture(); }
    // The first texture of the node's materials whose name matches (see CNode3D::HasTexture).
    static irr::video::ITexture* FindTexture(const CNode3D& node, const char* name) {
        return node.FindTexture(name);
    }
    // A renderer texture, used unchanged; the node removes it from the renderer on release.
    static bool SetTexture(CNode3D& node, irr::video::ITexture* texture) {
        return node.SetTexture(texture);
    }
    // A texture's name as models give it: the renderer makes the names of files it reads
    // absolute, so the working directory is taken off again.
    static std::string TextureName(const irr::video::ITexture* texture) {
        return CNode3D::TextureName(texture);
    }
};

// The frame cycle reaches listed nodes through these hooks (blink, physics copy, per-frame
// callback); InstallEngineWiring installs them.
void InstallNode3DFrameHooks(CVideoDevice& device);
void RemoveNode3DFrameHooks(CVideoDevice& device);
