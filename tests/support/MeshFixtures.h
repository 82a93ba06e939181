// Small model fixtures shared by the tests of the 3D library's reader and of 3D nodes.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A textured quad in DirectX text format naming its texture by a bare file name.
inline constexpr char kQuadMesh[] = R"(xof 0303txt 0032

Mesh Quad {
 4;
 -1.0;-1.0;0.0;,
 1.0;-1.0;0.0;,
 1.0;1.0;0.0;,
 -1.0;1.0;0.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshMaterialList {
  1;
  2;
  0,
  0;;
  Material {
   1.0;1.0;1.0;1.0;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
   TextureFilename {
    "skin.tga";
   }
  }
 }
 MeshTextureCoords {
  4;
  0.0;1.0;,
  1.0;1.0;,
  1.0;0.0;,
  0.0;0.0;;
 }
}
)";

// A 2x2 uncompressed 24-bit TGA picture.
inline std::vector<uint8_t> SmallTga() {
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    for (int i = 0; i < 4; ++i) {
        tga.insert(tga.end(), {static_cast<uint8_t>(i * 60), 200, 30});
    }
    return tga;
}

}  // namespace testsupport
