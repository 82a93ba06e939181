// Runs the model generator into a scratch folder and loads every model with the renderer's own
// .x loader (null driver, no display). Checks what the game relies on: material order and
// texture names, faces drawn from the side their normals say, and where the pieces stand on the
// 800 x 600 screen when placed with the game's positions, rotations and camera.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

#include "engine/video/IrrlichtInclude.h"

namespace {

using irr::core::vector2df;
using irr::core::vector3df;

// The camera the placement tests project through; its field of view is in radians (0.877 is about
// 50 degrees).
const vector3df kCameraPosition(0.0f, 130.8f, -305.6f);
const vector3df kCameraTarget(0.0f, 0.0f, 0.0f);
const float kCameraFov = 0.877f;

// One triangle in model space; material is the index of the mesh buffer it came from.
struct Triangle {
    std::array<vector3df, 3> p;
    std::array<vector3df, 3> n;
    std::array<vector2df, 3> uv;
    unsigned material = 0;
};

struct Hit {
    float distance;
    vector2df uv;
    unsigned material;
};

// The generator's output, the device and the loaded meshes, shared by all tests.
class ModelsTest : public ::testing::Test {
protected:
    // Runs the generator once for the whole suite and keeps its exit status and combined output,
    // so each test's SetUp can fail with the generator's messages. The data2 folder is then added
    // as an archive with case and paths ignored, so meshes and textures are found by their bare
    // names.
    static void SetUpTestSuite() {
        s_Stage = std::make_unique<testsupport::ScratchDir>("models-stage");
        const std::string command = std::string("/usr/bin/python3 '") + GB_SOURCE_DIR +
                                    "/assets/models/build.py' --placeholders --out '" +
                                    s_Stage->Path().string() + "'";
        std::string output;
        s_BuildStatus = testsupport::RunCommand(command + " 2>&1", &output);
        s_BuildOutput = output;
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.WindowSize = irr::core::dimension2d<irr::u32>(800, 600);
        params.LoggingLevel = irr::ELL_NONE;
        s_Device = irr::createDeviceEx(params);
        if (s_Device) {
            s_Device->getFileSystem()->addFileArchive((s_Stage->Path() / "data2").string().c_str(),
                                                      true, true, irr::io::EFAT_FOLDER);
        }
    }
    // drop releases the device; the scratch folder is removed after it.
    static void TearDownTestSuite() {
        if (s_Device)
            s_Device->drop();
        s_Device = nullptr;
        s_Stage.reset();
    }
    // Every test starts from an empty scene with a fresh camera at the game's position, field of
    // view and 4:3 aspect.
    void SetUp() override {
        ASSERT_EQ(s_BuildStatus, 0) << s_BuildOutput;
        ASSERT_NE(s_Device, nullptr);
        Scene()->clear();
        m_Camera = Scene()->addCameraSceneNode(nullptr, kCameraPosition, kCameraTarget);
        m_Camera->setFOV(kCameraFov);
        m_Camera->setAspectRatio(800.0f / 600.0f);
    }

    static irr::scene::ISceneManager* Scene() { return s_Device->getSceneManager(); }

    // Frame 0 of the loaded mesh, or null when the file cannot be found or read.
    static irr::scene::IMesh* Load(const std::string& name) {
        irr::scene::IAnimatedMesh* mesh = Scene()->getMesh(name.c_str());
        return mesh ? mesh->getMesh(0) : nullptr;
    }

    // The casts below assume standard vertices and 16-bit indices, so those are checked for each
    // buffer; the loop condition stops at the last complete group of three indices.
    static std::vector<Triangle> Triangles(irr::scene::IMesh* mesh) {
        std::vector<Triangle> out;
        for (unsigned b = 0; b < mesh->getMeshBufferCount(); ++b) {
            irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
            EXPECT_EQ(buffer->getVertexType(), irr::video::EVT_STANDARD);
            EXPECT_EQ(buffer->getIndexType(), irr::video::EIT_16BIT);
            const auto* vertices = static_cast<const irr::video::S3DVertex*>(buffer->getVertices());
            const irr::u16* indices = buffer->getIndices();
            for (unsigned i = 0; i + 2 < buffer->getIndexCount(); i += 3) {
                Triangle t;
                t.material = b;
                for (int k = 0; k < 3; ++k) {
                    const irr::video::S3DVertex& v = vertices[indices[i + k]];
                    t.p[k] = v.Pos;
                    t.n[k] = v.Normal;
                    t.uv[k] = v.TCoords;
                }
                out.push_back(t);
            }
        }
        return out;
    }

    // Only the file name is compared, so the archive's folder layout does not matter; an empty
    // string stands for no texture.
    static std::string TextureName(irr::scene::IMesh* mesh, unsigned buffer) {
        irr::video::ITexture* texture = mesh->getMeshBuffer(buffer)->getMaterial().getTexture(0);
        if (!texture)
            return "";
        return std::filesystem::path(texture->getName().getPath().c_str()).filename().string();
    }

    // Places a node and brings its absolute transformation up to date (parents first).
    static irr::scene::ISceneNode* Place(irr::scene::IMesh* mesh, irr::scene::ISceneNode* parent,
                                         vector3df position, vector3df rotation,
                                         vector3df scale = vector3df(1, 1, 1)) {
        // With no mesh an empty node is made, which serves as a parent that only carries a
        // transformation.
        irr::scene::ISceneNode* node =
            mesh ? static_cast<irr::scene::ISceneNode*>(Scene()->addMeshSceneNode(mesh, parent))
                 : Scene()->addEmptySceneNode(parent);
        node->setPosition(position);
        node->setRotation(rotation);
        node->setScale(scale);
        // This uses the parent's current absolute transformation, so a parent must be placed
        // before its children.
        node->updateAbsolutePosition();
        return node;
    }

    static vector3df ToWorld(irr::scene::ISceneNode* node, vector3df p) {
        node->getAbsoluteTransformation().transformVect(p);
        return p;
    }

    // The camera is animated and rendered before projecting so that its view matrix matches its
    // current position and target.
    vector2df Screen(const vector3df& world) {
        m_Camera->updateAbsolutePosition();
        m_Camera->OnAnimate(0);
        m_Camera->render();  // brings the view matrix up to date
        const irr::core::position2di p =
            Scene()->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(world,
                                                                                    m_Camera);
        return vector2df(static_cast<float>(p.X), static_cast<float>(p.Y));
    }

    // The nearest triangle of the node's mesh hit by the ray, with the texture point there.
    static std::optional<Hit> Cast(irr::scene::ISceneNode* node, const std::vector<Triangle>& tris,
                                   vector3df from, vector3df to) {
        // Ray-triangle test (Möller–Trumbore) on each triangle moved to world space. u and v are
        // barycentric weights, and a near-zero det means the ray runs along the triangle's plane.
        // The det sign is not checked, so back faces are hit too. dist is in world units because
        // dir is normalised; a hit at or behind the start is skipped, and so is any hit no nearer
        // than the best one so far.
        const vector3df dir = (to - from).normalize();
        std::optional<Hit> best;
        for (const Triangle& t : tris) {
            const vector3df a = ToWorld(node, t.p[0]), b = ToWorld(node, t.p[1]),
                            c = ToWorld(node, t.p[2]);
            const vector3df e1 = b - a, e2 = c - a, h = dir.crossProduct(e2);
            const float det = e1.dotProduct(h);
            if (std::fabs(det) < 1e-9f)
                continue;
            const vector3df s = from - a;
            const float u = s.dotProduct(h) / det;
            if (u < 0 || u > 1)
                continue;
            const vector3df q = s.crossProduct(e1);
            const float v = dir.dotProduct(q) / det;
            if (v < 0 || u + v > 1)
                continue;
            const float dist = e2.dotProduct(q) / det;
            if (dist <= 0 || (best && best->distance <= dist))
                continue;
            // The texture point is interpolated with the same weights: (1 - u - v) for the first
            // vertex, u and v for the other two.
            best = Hit{dist, t.uv[0] * (1 - u - v) + t.uv[1] * u + t.uv[2] * v, t.material};
        }
        return best;
    }

    // The model point showing the texture point uv on the faces of one material facing 'side'.
    static std::optional<vector3df> PointOfTexture(const std::vector<Triangle>& tris,
                                                   unsigned material, vector3df side,
                                                   vector2df uv) {
        // Works in model space. A triangle counts only when its winding normal lies within about
        // 26 degrees of side (cosine 0.9); uv is then solved as uv0 + a*e1 + b*e2 by Cramer's
        // rule. The small tolerance lets a point on an edge shared by two triangles match, and the
        // first matching triangle wins.
        for (const Triangle& t : tris) {
            if (t.material != material)
                continue;
            const vector3df n = (t.p[1] - t.p[0]).crossProduct(t.p[2] - t.p[0]).normalize();
            if (n.dotProduct(side) < 0.9f)
                continue;
            const vector2df e1 = t.uv[1] - t.uv[0], e2 = t.uv[2] - t.uv[0], d = uv - t.uv[0];
            const float det = e1.X * e2.Y - e1.Y * e2.X;
            if (std::fabs(det) < 1e-12f)
                continue;
            const float a = (d.X * e2.Y - d.Y * e2.X) / det;
            const float b = (e1.X * d.Y - e1.Y * d.X) / det;
            if (a < -1e-4f || b < -1e-4f || a + b > 1 + 1e-4f)
                continue;
            // The same a and b applied to the corner positions give the model point that shows uv.
            return t.p[0] + (t.p[1] - t.p[0]) * a + (t.p[2] - t.p[0]) * b;
        }
        return std::nullopt;
    }

    static std::unique_ptr<testsupport::ScratchDir> s_Stage;
    static int s_BuildStatus;
    static std::string s_BuildOutput;
    static irr::IrrlichtDevice* s_Device;
    irr::scene::ICameraSceneNode* m_Camera = nullptr;
};

std::unique_ptr<testsupport::ScratchDir> ModelsTest::s_Stage;
// Starts at -1, so tests fail in SetUp if the generator never ran.
int ModelsTest::s_BuildStatus = -1;
std::string ModelsTest::s_BuildOutput;
irr::IrrlichtDevice* ModelsTest::s_Device = nullptr;

// Edges count as inside.
bool Inside(vector2df p, float left, float top, float right, float bottom) {
    return p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom;
}

struct ModelCase {
    const char* file;
    std::vector<std::string> textures;  // by material index
};

// Listed in the order the manifest must list them; each texture list is in mesh buffer order.
const std::vector<ModelCase> kModels = {
    {"segment.x", {"segment blank.png"}},
    {"centre of board.X", {"board centre.png", "small fence new 1.tga"}},
    {"left gate.X", {"graveyard gate.tga"}},
    {"right gate.X", {"graveyard gate.tga"}},
    {"spindle.x", {"spindle digits.png"}},
    {"torch.x", {"red-button.png", "torch body.png"}},
    {"gvb TV.X", {"tv screen.png", "tv cabinet.png"}},
    {"bonus disc.X", {"bonus piece blank.png", "bonus disc back.png"}},
    {"bonus card for shuffle game.X", {"bonus piece blank.png", "bonus card back.png"}},
};

// The manifest must be exactly one "file<TAB>model" line per model, in this order. Every model
// needs depth in all three axes, and every triangle's winding normal must point the same way as
// the sum of its vertex normals. Texture coordinates must all lie within 0..1.
TEST_F(ModelsTest, EveryModelLoadsWithItsMaterialsAndFacesTheWayItsNormalsSay) {
    const std::string manifest =
        testsupport::ReadText((s_Stage->Path() / "manifest" / "models.txt").string());
    std::string expected;
    for (const ModelCase& c : kModels)
        expected += std::string(c.file) + "\tmodel\n";
    EXPECT_EQ(manifest, expected);

    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(c.file);
        irr::scene::IMesh* mesh = Load(c.file);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getMeshBufferCount(), c.textures.size());
        for (unsigned i = 0; i < c.textures.size(); ++i) {
            EXPECT_EQ(TextureName(mesh, i), c.textures[i]) << "material " << i;
        }
        const irr::core::aabbox3df box = mesh->getBoundingBox();
        EXPECT_GT(box.getExtent().X, 0.1f);
        EXPECT_GT(box.getExtent().Y, 0.1f);
        EXPECT_GT(box.getExtent().Z, 0.1f);
        const std::vector<Triangle> tris = Triangles(mesh);
        ASSERT_FALSE(tris.empty());
        int wrong = 0;
        for (const Triangle& t : tris) {
            const vector3df geometric = (t.p[1] - t.p[0]).crossProduct(t.p[2] - t.p[0]);
            if (geometric.dotProduct(t.n[0] + t.n[1] + t.n[2]) <= 0)
                ++wrong;
            for (const vector2df& uv : t.uv) {
                EXPECT_TRUE(uv.X >= 0 && uv.X <= 1 && uv.Y >= 0 && uv.Y <= 1)
                    << uv.X << "," << uv.Y;
            }
        }
        EXPECT_EQ(wrong, 0) << "triangles wound against their normals";
    }
}

TEST_F(ModelsTest, RingOfSegmentsPutsTheCurrentSegmentInFrontWithoutOverlaps) {
    irr::scene::IMesh* mesh = Load("segment.x");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Triangle> tris = Triangles(mesh);
    for (int position : {0, 13, 27}) {
        SCOPED_TRACE(position);
        Scene()->clear();
        SetUp();
        // The ring's turn brings the given position to the front: position 0 gives 22 degrees, 13
        // gives 265 and 27 gives 139.
        const float turn = static_cast<float>(((40 - position) * 9 + 22) % 360);
        irr::scene::ISceneNode* axis =
            Place(nullptr, nullptr, vector3df(33.7f, -9.8f, 0), vector3df(0, turn, 3));
        std::vector<irr::scene::ISceneNode*> segments;
        for (int i = 0; i < 40; ++i) {
            // Segment i sits at 289 - 9i degrees round the axis (0 at 289, 1 at 280), 141 units
            // out, and is turned 9i - 19 degrees about y to follow the ring.
            const float a = irr::core::degToRad(static_cast<float>((289 - 9 * i + 360) % 360));
            segments.push_back(Place(mesh, axis, vector3df(141 * std::cos(a), 0, 141 * std::sin(a)),
                                     vector3df(82.5f, 9.0f * i - 19, 0)));
        }
        // The current segment faces the player low in the middle of the screen, big enough to
        // read, and its picture stands upright (top of the picture further up the screen).
        irr::scene::ISceneNode* front = segments[position];
        const vector2df centre = Screen(ToWorld(front, vector3df(0, 0, 0)));
        EXPECT_NEAR(centre.X, 479, 15);
        EXPECT_NEAR(centre.Y, 500, 20);
        // Points on the picture's material-0 faces whose model normal points along -z.
        const auto top = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.5f, 0.1f));
        const auto bottom = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.5f, 0.9f));
        const auto left = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.1f, 0.9f));
        const auto right = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.9f, 0.9f));
        ASSERT_TRUE(top && bottom && left && right);
        EXPECT_LT(Screen(ToWorld(front, *top)).Y, Screen(ToWorld(front, *bottom)).Y - 40);
        EXPECT_GT(Screen(ToWorld(front, *right)).X, Screen(ToWorld(front, *left)).X + 50);
        // A ray from the camera to the segment's centre must land near the middle column of its
        // picture.
        const auto hit = Cast(front, tris, kCameraPosition, ToWorld(front, vector3df(0, 0, 0)));
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->uv.X, 0.5f, 0.05f);

        // Neighbours never overlap: in the ring's own coordinates the angular spans of two
        // consecutive segments do not cross.
        for (int i = 0; i < 40; ++i) {
            // Angles are taken relative to the segment's middle and wrapped to plus or minus 180,
            // so a segment that crosses 0 degrees is not split in two. For i = 39 the next is k =
            // 40, whose middle of 289 - 360 = -71 keeps it next to segment 39 at -62.
            auto span = [&](int k) {
                const float mid = static_cast<float>(289 - 9 * k);
                float lo = 1e9f, hi = -1e9f;
                for (const Triangle& t : tris) {
                    for (const vector3df& p : t.p) {
                        vector3df q = p;
                        // The relative transformation gives the point in the ring's own
                        // coordinates, so the ring's turn does not change the spans.
                        segments[k % 40]->getRelativeTransformation().transformVect(q);
                        float ang = irr::core::radToDeg(std::atan2(q.Z, q.X)) - mid;
                        while (ang > 180)
                            ang -= 360;
                        while (ang < -180)
                            ang += 360;
                        lo = std::min(lo, ang);
                        hi = std::max(hi, ang);
                    }
                }
                return std::make_pair(lo + mid, hi + mid);
            };
            const auto here = span(i);
            const auto next = span(i + 1);
            // The next segment sits 9 degrees lower, so its upper edge must not pass this one's
            // lower edge, with 0.01 degrees of tolerance.
            EXPECT_LE(next.second, here.first + 0.01f)
                << "segments " << i << " and " << (i + 1) % 40;
        }
        for (irr::scene::ISceneNode* s : segments) {
            const vector2df p = Screen(ToWorld(s, vector3df(0, 0, 0)));
            EXPECT_TRUE(Inside(p, 0, 0, 800, 600)) << p.X << "," << p.Y;
        }
    }
}

TEST_F(ModelsTest, QuestionSlabShowsTheAnswerRowsInsideTheirTouchAreas) {
    irr::scene::IMesh* mesh = Load("segment.x");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Triangle> tris = Triangles(mesh);
    // The slab is placed where the game shows the question.
    irr::scene::ISceneNode* slab =
        Place(mesh, nullptr, vector3df(8.45f, 115.054f, -272.407f), vector3df(13.3f, 1.0f, 4.2f));
    struct Row {
        float left, top, right, bottom;      // text rectangle on the 512-wide picture
        float tLeft, tTop, tRight, tBottom;  // touch area on the screen
    };
    const Row rows[] = {
        {72, 176, 440, 218, 361, 223, 710, 282},
        {68, 232, 445, 277, 358, 305, 716, 360},
        {66, 291, 449, 336, 356, 382, 723, 432},
        {64, 350, 454, 395, 360, 456, 725, 514},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.top);
        // Picture pixels become texture coordinates by dividing by 512; the first row's middle is
        // (176 + 218) / 2 / 512, about 0.385.
        const float v = (r.top + r.bottom) / 2 / 512;
        for (float u : {r.left / 512, (r.left + r.right) / 2 / 512, r.right / 512}) {
            const auto p = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(u, v));
            ASSERT_TRUE(p);
            const vector2df s = Screen(ToWorld(slab, *p));
            EXPECT_TRUE(Inside(s, r.tLeft, r.tTop, r.tRight, r.tBottom)) << s.X << "," << s.Y;
        }
    }
    // The question line at picture row 122 must appear above y 223, the top of the first touch
    // area.
    const auto question =
        PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.5f, 122.0f / 512));
    ASSERT_TRUE(question);
    EXPECT_TRUE(Inside(Screen(ToWorld(slab, *question)), 0, 0, 800, 223));
}

TEST_F(ModelsTest, DrumsShowTheDigitOfTheirTurnAndSitInTheirRows) {
    irr::scene::IMesh* mesh = Load("spindle.x");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Triangle> tris = Triangles(mesh);
    const vector3df scale(8.32f, 13, 13);
    // The drum's width on screen axes after scaling; the drums are set this much less 1.5 apart,
    // so neighbours overlap slightly.
    const float width = mesh->getBoundingBox().getExtent().X * scale.X;
    const vector3df starts[] = {vector3df(-56.57f, 123.4f, -101), vector3df(-58, 110.55f, -101)};
    const float rowY[] = {46, 92};  // the rows of the points pop-ups beside the drums
    for (int row = 0; row < 2; ++row) {
        float x = starts[row].X;
        float first = 0, last = 0;
        for (int drum = 0; drum < 4; ++drum) {
            for (int digit = 0; digit < 10; ++digit) {
                Scene()->clear();
                SetUp();
                irr::scene::ISceneNode* node =
                    Place(mesh, nullptr, vector3df(x, starts[row].Y, starts[row].Z),
                          vector3df(36.0f * digit, 0, 0), scale);
                const vector3df centre = ToWorld(node, vector3df(0, 0, 0));
                const auto hit = Cast(node, tris, kCameraPosition, centre);
                ASSERT_TRUE(hit) << row << "/" << drum << "/" << digit;
                // The ray from the camera must hit the digit's tenth of the texture and land
                // within 0.2 of that tenth's middle, so the digit is centred.
                EXPECT_EQ(static_cast<int>(std::floor(hit->uv.Y * 10)), digit)
                    << "drum " << drum << " v " << hit->uv.Y;
                EXPECT_NEAR(hit->uv.Y * 10, digit + 0.5f, 0.2f);
                const vector2df s = Screen(centre);
                EXPECT_NEAR(s.Y, rowY[row], 10);
                if (drum == 0)
                    first = s.X;
                // first is set only by drum 0 and last ends at drum 3; each drum's digits share
                // one x, so these are the outer drums' centres.
                last = s.X;
            }
            x += width - 1.5f;
        }
        // The four drums stand together round the middle of the points overlay (x 241).
        EXPECT_NEAR((first + last) / 2, 241, 12);
        EXPECT_GT(last - first, 45);
    }
}

TEST_F(ModelsTest, BonusPiecesShowTheirFaceAtNinetyAndTheirBackWhenTurnedRound) {
    for (const char* file : {"bonus disc.X", "bonus card for shuffle game.X"}) {
        SCOPED_TRACE(file);
        irr::scene::IMesh* mesh = Load(file);
        ASSERT_NE(mesh, nullptr);
        const std::vector<Triangle> tris = Triangles(mesh);
        struct Pose {
            vector3df rotation;
            unsigned shown;
        };
        // At 90 degrees about x the face (material 0) must be in front; turned a further 180 about
        // y, the back (material 1).
        for (const Pose& pose : {Pose{vector3df(90, 0, 0), 0u}, Pose{vector3df(90, 180, 0), 1u}}) {
            Scene()->clear();
            SetUp();
            irr::scene::ISceneNode* node =
                Place(mesh, nullptr, vector3df(0, 40, -150), pose.rotation);
            const vector3df centre = ToWorld(node, vector3df(0, 0, 0));
            const auto hit = Cast(node, tris, kCameraPosition, centre);
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->material, pose.shown);
            // The picture shown is upright and not mirrored.
            const vector3df side = pose.shown == 0 ? vector3df(0, -1, 0) : vector3df(0, 1, 0);
            const auto top = PointOfTexture(tris, pose.shown, side, vector2df(0.5f, 0.15f));
            const auto bottom = PointOfTexture(tris, pose.shown, side, vector2df(0.5f, 0.85f));
            const auto left = PointOfTexture(tris, pose.shown, side, vector2df(0.15f, 0.5f));
            const auto right = PointOfTexture(tris, pose.shown, side, vector2df(0.85f, 0.5f));
            ASSERT_TRUE(top && bottom && left && right);
            // Top above bottom and left left of right by at least 10 pixels means upright and not
            // mirrored.
            EXPECT_LT(Screen(ToWorld(node, *top)).Y, Screen(ToWorld(node, *bottom)).Y - 10);
            EXPECT_LT(Screen(ToWorld(node, *left)).X, Screen(ToWorld(node, *right)).X - 10);
        }
    }
}

TEST_F(ModelsTest, TelevisionScreenAndTorchButtonFaceTheCamera) {
    struct Prop {
        const char* file;
        vector3df position, rotation;
        float left, top, right, bottom;  // where the material 0 face must appear
    };
    // The television stands in the front end's grab area; the torch hangs over the board.
    const Prop props[] = {
        {"gvb TV.X", vector3df(-81.7f, 89.8f, -114), vector3df(20, 337, 344), 0, 150, 300, 450},
        {"torch.x", vector3df(23, 66, -142), vector3df(28, 18, 333), 380, 180, 600, 380},
    };
    for (const Prop& prop : props) {
        SCOPED_TRACE(prop.file);
        Scene()->clear();
        SetUp();
        irr::scene::IMesh* mesh = Load(prop.file);
        ASSERT_NE(mesh, nullptr);
        const std::vector<Triangle> tris = Triangles(mesh);
        irr::scene::ISceneNode* node = Place(mesh, nullptr, prop.position, prop.rotation);
        // A point a quarter of the way in from the picture's top-left corner, on faces whose model
        // normal points along -z.
        const auto middle = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.5f, 0.5f));
        const auto topLeft = PointOfTexture(tris, 0, vector3df(0, 0, -1), vector2df(0.25f, 0.25f));
        ASSERT_TRUE(middle && topLeft);
        const vector3df world = ToWorld(node, *middle);
        const vector2df s = Screen(world);
        EXPECT_TRUE(Inside(s, prop.left, prop.top, prop.right, prop.bottom)) << s.X << "," << s.Y;
        // The ray to the picture's middle must hit material 0 first, so no other part of the prop
        // covers it.
        const auto hit = Cast(node, tris, kCameraPosition, world);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->material, 0u);
        // Up and left of the middle by more than 15 pixels: upright, not mirrored and not shrunk
        // to a speck.
        const vector2df corner = Screen(ToWorld(node, *topLeft));
        EXPECT_LT(corner.X, s.X);
        EXPECT_LT(corner.Y, s.Y);
        EXPECT_GT(std::hypot(corner.X - s.X, corner.Y - s.Y), 15);
    }
}

TEST_F(ModelsTest, TorchStaysOnScreenAtEveryLeverTurnOfTheSweep) {
    irr::scene::IMesh* mesh = Load("torch.x");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Triangle> tris = Triangles(mesh);
    const vector3df turns[] = {
        {28, 18, 333},  {28, 18, 317},  {23, 0, 295},   {19, 0, 290},   {19, 0, 284},
        {19, 0, 12.6f}, {19, 0, 23.6f}, {19, 0, 31.6f}, {19, 0, 36.6f}, {19, 0, 41.6f},
    };
    // Every vertex of the torch must project inside the 800 x 600 screen at each of these turns;
    // the first one outside stops that turn.
    for (const vector3df& turn : turns) {
        SCOPED_TRACE(turn.Z);
        Scene()->clear();
        SetUp();
        irr::scene::ISceneNode* node = Place(mesh, nullptr, vector3df(23, 66, -142), turn);
        for (const Triangle& t : tris) {
            for (const vector3df& p : t.p) {
                const vector2df s = Screen(ToWorld(node, p));
                ASSERT_TRUE(Inside(s, 0, 0, 800, 600)) << s.X << "," << s.Y;
            }
        }
    }
}

TEST_F(ModelsTest, GraveyardChimneyAndGatesSitWhereTheBoardUsesThem) {
    irr::scene::IMesh* centre = Load("centre of board.X");
    ASSERT_NE(centre, nullptr);
    const std::vector<Triangle> tris = Triangles(centre);
    // The smoke starts at the chimney's top, which is the highest point of the yard.
    const vector3df smoke(-4.391f, 91.803f, 26.225f);
    // The chimney top must be the mesh's highest point, and a vertex at that height must lie
    // within 5 units of the smoke's start.
    EXPECT_NEAR(centre->getBoundingBox().MaxEdge.Y, smoke.Y, 0.01f);
    bool chimneyTop = false;
    float fenceRadius = 0;
    for (const Triangle& t : tris) {
        for (const vector3df& p : t.p) {
            if (std::fabs(p.Y - smoke.Y) < 0.01f && std::hypot(p.X - smoke.X, p.Z - smoke.Z) < 5)
                chimneyTop = true;
            // Material 1 is the fence; its radius is the largest horizontal distance of its
            // vertices from the yard's centre.
            if (t.material == 1)
                fenceRadius = std::max(fenceRadius, std::hypot(p.X, p.Z));
        }
    }
    EXPECT_TRUE(chimneyTop);
    // Scaled by 1.06 the fence stays inside the ring's inner edge (141 - half a segment).
    EXPECT_GT(fenceRadius, 100);
    EXPECT_LT(fenceRadius * 1.06f, 121);

    irr::scene::IMesh* left = Load("left gate.X");
    irr::scene::IMesh* right = Load("right gate.X");
    ASSERT_TRUE(left && right);
    const vector3df leftHinge(23.647f, 1.87f, -119.98f), rightHinge(52.125f, 1.693f, -109.706f);
    // The world point of the gate farthest from its hinge, which stands for the gate's free end.
    auto tip = [&](irr::scene::IMesh* mesh, vector3df hinge, float turn) {
        irr::scene::ISceneNode* node = Place(mesh, nullptr, hinge, vector3df(0, turn, 0));
        vector3df far = hinge;
        for (const Triangle& t : Triangles(mesh)) {
            for (const vector3df& p : t.p) {
                const vector3df w = ToWorld(node, p);
                if (w.getDistanceFrom(hinge) > far.getDistanceFrom(hinge))
                    far = w;
            }
        }
        return far;
    };
    // At rest the gates stand open into the yard; turned by +90 and -90 they meet and shut.
    const vector3df leftOpen = tip(left, leftHinge, 343),
                    rightOpen = tip(right, rightHinge, 337.641f);
    // Open, each gate's free end is more than 10 units nearer the board's centre than its hinge.
    EXPECT_LT(std::hypot(leftOpen.X, leftOpen.Z), std::hypot(leftHinge.X, leftHinge.Z) - 10);
    EXPECT_LT(std::hypot(rightOpen.X, rightOpen.Z), std::hypot(rightHinge.X, rightHinge.Z) - 10);
    // 343 + 90 wraps to 73 and 337.641 - 90 is 247.641; at those turns the two free ends must meet
    // within 2.5 units.
    const vector3df leftShut = tip(left, leftHinge, 73),
                    rightShut = tip(right, rightHinge, 247.641f);
    EXPECT_LT(std::hypot(leftShut.X - rightShut.X, leftShut.Z - rightShut.Z), 2.5f);
}

}  // namespace
