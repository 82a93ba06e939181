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
#include <vector>

class CEffect {
public:
    using Vec3 = std::array<float, 3>;

    // Vector kinds (1, 3-8, 13, 21, 24 and the toggles 9-12, 14-17, 25). Null vectors count as
    // (0, 0, 0). Kinds 2 and 18 take points (CreateFromPoints), 19, 20, 22, 23 take arguments
    // (CreateToggle).
    static CEffect* Create(int32_t kind, const float* start, const float* end, float duration,
                           uint8_t blocking = 0, uint8_t pingPong = 0, uint8_t loop = 0,
                           int32_t direction = 1);
    // Kind 2 (the points in order) or 18 (a Bezier curve through the control points).
    static CEffect* CreateFromPoints(int32_t kind, const float (*points)[3], int32_t count,
                                     float duration, uint8_t blocking = 0, uint8_t pingPong = 0,
                                     uint8_t loop = 0, int32_t direction = 1);
    // Toggle kinds that carry arguments for the consumer: 19 and 20 (callback, user value),
    // 22 and 23 (user value).
    static CEffect* CreateToggle(int32_t kind, uintptr_t startArgument, uintptr_t endArgument,
                                 float duration, uint8_t blocking = 0, uint8_t pingPong = 0,
                                 uint8_t loop = 0, int32_t direction = 1);
    // A path that scrolls from start to end along the axes whose direction is not 0, wrapping
    // every such axis into 0 .. limit.
    static CEffect* CreateScroll(const float* start, const float* end, const float* direction,
                                 const float* limits, float duration);

    // The next value when its interval has passed, else the current one.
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
    uintptr_t callback = 0;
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

    std::vector<Vec3> m_Keyframes;
    int32_t m_Position = 0;  // list position of the next keyframe
    int32_t m_Index = 0;
};
