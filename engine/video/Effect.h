// CEffect: a keyframe generator that moves or changes nodes.
//
// At creation it computes a finite path of three-float keyframes (a line, an oscillation, an
// orbit, a curve, a shake, a scroll or an on/off toggle) sized to the video device's frame rate
// and the requested duration; Step then yields the next keyframe each time its interval has
// passed. The consumer decides by the kind what the values mean (position, scale, colour,
// visibility). Nodes own lists of effects and delete them with themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class CNode2D;
class CNode3D;

// The effect kinds, named for what the game's effect runners do with the value (the runner is
// the consumer; the effect itself only makes keyframes). The numbers are the stored kinds.
enum class EEffectKind : int32_t {
    Move = 1,               // position
    Points = 2,             // a path through given points (CreateFromPoints); kept as Move
    Oscillate = 3,          // a wobble about the start; kept as Move
    Still = 4,              // no keyframes
    Orbit = 5,              // a circle about the start with the end as radii
    Scale = 6,              // scale
    Alpha = 7,              // opacity, from the x value only
    Rotate = 8,             // rotation, each axis on its own
    Wait = 9,               // nothing but time; always blocks
    Show = 10,              // always blocks, as do all toggles up to Toggle
    Hide = 11,              //
    ToggleVisible = 12,     //
    Colour = 13,            // red, green, blue
    RestartSound = 14,      // the node's sound item from its start
    PlaySound = 15,         //
    StopSound = 16,         //
    EndOfLife = 17,         // the runner deletes the node
    Curve = 18,             // a Bezier curve through control points (CreateFromPoints)
    Call = 19,              // calls a function with user data (CreateCall)
    SetFrameCallback = 20,  // makes a function the node's per-frame callback (CreateFrameCallback)
    FrameIndex = 21,        // the node's animation frame
    LoadImage = 22,         // loads a picture into the node (CreateLoadImage)
    RemoveEffect = 23,      // removes the node's effect at a list position (user value)
    Shake = 24,             // a dying shake about the start; kept as Move
    BlockingToggle = 25,    // an on/off value that always blocks
};

class CEffect {
public:
    using Vec3 = std::array<float, 3>;
    // Callbacks an effect carries for its runner, one type per use.
    using CallFunction = void (*)(void* userData);                    // Call
    using FrameCallback2D = bool (*)(CNode2D* node);                  // SetFrameCallback, 2D
    using FrameCallback3D = bool (*)(CNode3D* node, CNode3D* other);  // SetFrameCallback, 3D

    static CEffect* Create(EEffectKind kind, const float* start, const float* end, float duration,
                           bool blocking = false, bool pingPong = false, bool loop = false,
                           int32_t direction = 1) {
        return Create(static_cast<int32_t>(kind), start, end, duration, blocking, pingPong, loop,
                      direction);
    }
    static CEffect* CreateFromPoints(EEffectKind kind, const float (*points)[3], int32_t count,
                                     float duration, bool blocking = false, bool pingPong = false,
                                     bool loop = false, int32_t direction = 1) {
        return CreateFromPoints(static_cast<int32_t>(kind), points, count, duration, blocking,
                                pingPong, loop, direction);
    }
    static CEffect* CreateToggle(EEffectKind kind, uintptr_t userValue, float duration,
                                 bool blocking = false, bool pingPong = false, bool loop = false,
                                 int32_t direction = 1) {
        return CreateToggle(static_cast<int32_t>(kind), userValue, duration, blocking, pingPong,
                            loop, direction);
    }
    // A Call effect: once its value turns on, the runner calls `function(userData)`. Blocks.
    static CEffect* CreateCall(CallFunction function, void* userData, float duration,
                               bool pingPong = false, bool loop = false);
    // A SetFrameCallback effect for a 2D or a 3D node. Blocks.
    static CEffect* CreateFrameCallback(FrameCallback2D callback, float duration,
                                        bool pingPong = false, bool loop = false);
    static CEffect* CreateFrameCallback(FrameCallback3D callback, float duration,
                                        bool pingPong = false, bool loop = false);
    // A LoadImage effect; the path is copied.
    static CEffect* CreateLoadImage(const char* path, float duration, bool blocking = false);

    EEffectKind Kind() const { return static_cast<EEffectKind>(kind); }
    // The carried callback of the asked type, or null when the effect carries another or none.
    CallFunction Function() const;
    FrameCallback2D FrameCallbackFor2D() const;
    FrameCallback3D FrameCallbackFor3D() const;
    void* UserData() const { return m_UserData; }
    // The picture path of a LoadImage effect ("" for others).
    const char* ImagePath() const { return m_ImagePath.c_str(); }

    // Vector kinds (1, 3-8, 13, 21, 24 and the toggles 9-12, 14-17, 25). Null vectors count as
    // (0, 0, 0). Kinds 2 and 18 take points (CreateFromPoints), 19 and 20 callbacks
    // (CreateCall, CreateFrameCallback), 22 and 23 a value (CreateToggle, CreateLoadImage).
    static CEffect* Create(int32_t kind, const float* start, const float* end, float duration,
                           uint8_t blocking = 0, uint8_t pingPong = 0, uint8_t loop = 0,
                           int32_t direction = 1);
    // Kind 2 (the points in order) or 18 (a Bezier curve through the control points).
    static CEffect* CreateFromPoints(int32_t kind, const float (*points)[3], int32_t count,
                                     float duration, uint8_t blocking = 0, uint8_t pingPong = 0,
                                     uint8_t loop = 0, int32_t direction = 1);
    // Toggle kinds; 22 and 23 keep `userValue` for the consumer (23: the list position of the
    // effect to remove).
    static CEffect* CreateToggle(int32_t kind, uintptr_t userValue, float duration,
                                 uint8_t blocking = 0, uint8_t pingPong = 0, uint8_t loop = 0,
                                 int32_t direction = 1);
    // A path that scrolls from start to end along the axes whose direction is not 0, wrapping
    // every such axis into 0 .. limit.
    static CEffect* CreateScroll(const float* start, const float* end, const float* direction,
                                 const float* limits, float duration);

    // The value due now on the engine clock: the walk follows a timetable that starts at the
    // first step (a toggle's at its creation), so it keeps its duration whatever the frames
    // took, and a frame that comes late catches up to the keyframe due by then. A walk that
    // neither loops nor turns spans round(duration x frame rate) paced frames: its last
    // keyframe comes on the last of them. Without a duration every call takes one keyframe.
    const float* Step();
    // The keyframe `relative` steps from the current one, wrapping around; null when empty.
    const float* KeyframeAt(int32_t relative) const;
    void Clear();
    // Reduces each keyframe component modulo the matching value; 0 leaves that axis alone.
    void WrapKeyframes(float mx, float my, float mz);

    uint8_t loop = 0;
    uint8_t pingPong = 0;
    float angle = 0.0f;
    uint8_t timed = 0;
    Vec3 offset = {0, 0, 0};
    int32_t direction = 1;
    int32_t kind = 0;
    uint8_t blocking = 0;
    float duration = 0.0f;
    uintptr_t userValue = 0;
    Vec3 current = {0, 0, 0};
    Vec3 origin = {0, 0, 0};
    uint32_t nextStep = 0;
    uint32_t interval = 0;

    const std::vector<Vec3>& Keyframes() const { return m_Keyframes; }
    int32_t Index() const { return m_Index; }
    // True once the walk has produced its last keyframe: never with loop, nor before a
    // ping-pong has turned; an effect without keyframes is finished from the start.
    bool IsFinished() const;

private:
    void BuildLine(const Vec3& start, const Vec3& end, int32_t n);
    void BuildAxisLine(const Vec3& start, const Vec3& end, int32_t n);
    void BuildOscillation(const Vec3& start, const Vec3& end, float f, float d);
    void BuildOrbit(const Vec3& centre, const Vec3& radii, int32_t n);
    void BuildShake(const Vec3& centre, const Vec3& amplitude, int32_t n);
    void BuildToggle();
    void SetInterval();
    Vec3 Produce(const Vec3& keyframe) const;
    void StepOnce();
    // The timetable: step k of the walk is due at m_Start + k x m_DueNumerator / m_DueDenominator
    // nanoseconds; a denominator of 0 means one keyframe per Step.
    void PlanTimetable();
    uint64_t DueAt(uint64_t step) const;

    std::variant<std::monostate, CallFunction, FrameCallback2D, FrameCallback3D> m_Callback;
    void* m_UserData = nullptr;
    std::string m_ImagePath;
    std::vector<Vec3> m_Keyframes;
    int32_t m_Position = 0;  // list position of the next keyframe
    int32_t m_Index = 0;
    int32_t m_FrameRate = 0;  // the device rate the keyframes were sized to
    bool m_Planned = false;
    uint64_t m_Start = 0;
    uint64_t m_Steps = 0;  // steps taken since m_Start
    uint64_t m_DueNumerator = 0;
    uint64_t m_DueDenominator = 0;
};
