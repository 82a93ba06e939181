// Effects: keyframe paths by kind and the stepper that walks them.
#include "engine/video/Effect.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/video/VideoDevice.h"

namespace {

using Vec3 = CEffect::Vec3;

// A null array reads as the origin, so callers may pass null for start, end, direction or limits.
Vec3 ToVec(const float* v) {
    return v != nullptr ? Vec3{v[0], v[1], v[2]} : Vec3{0, 0, 0};
}

constexpr float kPi = 3.14159265358979f;
float Radians(float degrees) {
    return degrees * kPi / 180.0f;
}

// Kinds 9 to 12, 14 to 17, 19, 20 and 25 are built as two-keyframe toggles and are always made
// blocking, whatever the caller asked.
bool IsBlockingToggle(int32_t kind) {
    return (kind >= 9 && kind <= 12) || (kind >= 14 && kind <= 17) || kind == 19 || kind == 20 ||
           kind == 25;
}

// The frame rate as a float, so keyframe counts come from truncating f × duration.
float FrameRate() {
    return static_cast<float>(g_VideoDevice.FrameRate());
}

// The duration in nanoseconds, taken to the microsecond: a float of 0.1 s is 100 ms, not a
// nanosecond more, so that its timetable lands on whole frames.
uint64_t DurationNs(float seconds) {
    // The negated test also sends NaN to zero; a zero length makes PlanTimetable leave the walk
    // stepping once per call.
    if (!(seconds > 0.0f)) {
        return 0;
    }
    // Example: 0.1f is 0.100000001490116 s, which rounds to 100,000 µs and so to exactly
    // 100,000,000 ns.
    return static_cast<uint64_t>(std::llround(static_cast<double>(seconds) * 1e6)) * 1000ull;
}

CEffect* Allocate(int32_t kind, float duration, uint8_t blocking, uint8_t pingPong, uint8_t loop,
                  int32_t direction) {
    // Allocation failure gives null, which each factory passes straight back.
    CEffect* effect = new (std::nothrow) CEffect();
    if (effect == nullptr) {
        return nullptr;
    }
    effect->kind = kind;
    effect->duration = duration;
    effect->blocking = blocking;
    effect->pingPong = pingPong;
    effect->loop = loop;
    // Only the sign is kept; zero counts as forwards.
    effect->direction = direction < 0 ? -1 : 1;
    return effect;
}

}  // namespace

void CEffect::SetInterval() {
    if (!m_Keyframes.empty()) {
        // Milliseconds per keyframe, by integer division: a 1 s walk of 60 keyframes gets 1000 /
        // 60 = 16. An empty list leaves interval and current as they were.
        interval =
            static_cast<uint32_t>(duration * 1000.0f) / static_cast<uint32_t>(m_Keyframes.size());
        current = m_Keyframes.front();
    }
}

void CEffect::BuildLine(const Vec3& start, const Vec3& end, int32_t n) {
    float length = 0.0f;
    for (int a = 0; a < 3; ++a) {
        length = std::max(length, std::fabs(end[a] - start[a]));
    }
    // The length is the largest change along one axis; a zero length or no frames adds no
    // keyframe, and an empty effect counts as finished at once.
    if (length == 0.0f || n <= 0) {
        return;
    }
    Vec3 step;
    for (int a = 0; a < 3; ++a) {
        step[a] = (end[a] - start[a]) / static_cast<float>(n);
    }
    // Keyframes while the covered part stays below the length minus one part: n - 1 of them,
    // the last one then replaced by the end.
    for (int32_t k = 0; k < n - 1 || (k == 0 && n == 1); ++k) {
        m_Keyframes.push_back({start[0] + step[0] * static_cast<float>(k),
                               start[1] + step[1] * static_cast<float>(k),
                               start[2] + step[2] * static_cast<float>(k)});
        if (n == 1) {
            break;
        }
    }
    m_Keyframes.back() = end;
}

// Each axis moves by its own step and stops exactly on its end while the others go on. Start
// (0,0,0), end (3,6,0), n 3: step (1,2,0), keyframes (0,0,0), (1,2,0), (2,4,0), (3,6,0), the last
// arriving on both moving axes together.
void CEffect::BuildAxisLine(const Vec3& start, const Vec3& end, int32_t n) {
    if (n <= 0) {
        return;
    }
    Vec3 step;
    for (int a = 0; a < 3; ++a) {
        step[a] = (end[a] - start[a]) / static_cast<float>(n);
    }
    Vec3 point = start;
    m_Keyframes.push_back(point);
    // The guard caps the walk at n + 2 moves whatever the float steps do.
    for (int32_t guard = 0; guard <= n + 1; ++guard) {
        bool arrived = true;
        for (int a = 0; a < 3; ++a) {
            if (point[a] == end[a]) {
                continue;
            }
            const float next = point[a] + step[a];
            const bool reaches = step[a] > 0 ? next >= end[a] : next <= end[a];
            point[a] = reaches ? end[a] : next;
            arrived = arrived && reaches;
        }
        // No axis moved (all at their ends, or steps of zero): stop instead of repeating the last
        // point.
        if (point == m_Keyframes.back()) {
            break;
        }
        m_Keyframes.push_back(point);
        if (arrived) {
            break;
        }
    }
    m_Keyframes.back() = end;
}

void CEffect::BuildOscillation(const Vec3& start, const Vec3& end, float f, float d) {
    // f × d is the frame count; eight of them are kept back for the pauses at the turns. At 60 fps
    // and 0.1 s this is 6 − 8, below zero, and nothing is built.
    const float m = f * d - 8.0f;
    if (m <= 0.0f) {
        return;
    }
    Vec3 span;
    Vec3 step;
    Vec3 point;
    for (int a = 0; a < 3; ++a) {
        span[a] = 2.0f * std::fabs(end[a] - start[a]);
        step[a] = span[a] / m;
        // The span is twice the distance and the walk starts a quarter span past start: for start
        // 0 and end 1, span 2, first point 0.5, swinging between 0 and 1.
        point[a] = start[a] + span[a] / 4.0f;
    }
    Vec3 dir = {-1.0f, -1.0f, -1.0f};
    int32_t hold = 0;
    const int32_t count = static_cast<int32_t>(m + 8.0f);
    for (int32_t k = 0; k < count; ++k) {
        m_Keyframes.push_back(point);
        if (hold > 0) {
            --hold;
            continue;
        }
        // Axis 0 alone decides the direction; all three axes turn together.
        const bool towardsStart = dir[0] < 0.0f;
        bool atEnd = true;
        bool nearEnd = true;
        for (int a = 0; a < 3; ++a) {
            const float limit = towardsStart ? start[a] : start[a] + span[a] / 2.0f;
            if (towardsStart) {
                atEnd = atEnd && point[a] <= limit;
                nearEnd = nearEnd && point[a] <= limit + step[a];
            } else {
                atEnd = atEnd && point[a] >= limit;
                nearEnd = nearEnd && point[a] >= limit - step[a];
            }
        }
        // On reaching a bound the direction flips and the next two keyframes repeat the moved
        // point; one step short of a bound a single repeat is added.
        if (atEnd) {
            dir = towardsStart ? Vec3{1.0f, 1.0f, 1.0f} : Vec3{-1.0f, -1.0f, -1.0f};
            hold = 2;
        } else if (nearEnd) {
            hold = 1;
        }
        for (int a = 0; a < 3; ++a) {
            point[a] += dir[a] * step[a];
        }
    }
    // The last keyframe returns to the point the walk began from, a quarter span past start.
    m_Keyframes.push_back(
        {start[0] + span[0] / 4.0f, start[1] + span[1] / 4.0f, start[2] + span[2] / 4.0f});
}

// n + 1 keyframes from 180° to 540°, so the first and last coincide. With n 4 the angles 180, 270,
// 360, 450, 540 put x at centre − r, centre, centre + r, centre, centre − r; y and z both follow
// the sine.
void CEffect::BuildOrbit(const Vec3& centre, const Vec3& radii, int32_t n) {
    if (n <= 0) {
        return;
    }
    for (int32_t i = 0; i <= n; ++i) {
        const float a = Radians(180.0f + 360.0f * static_cast<float>(i) / static_cast<float>(n));
        m_Keyframes.push_back({centre[0] + std::cos(a) * radii[0],
                               centre[1] + std::sin(a) * radii[1],
                               centre[2] + std::sin(a) * radii[2]});
    }
}

void CEffect::BuildShake(const Vec3& centre, const Vec3& amplitude, int32_t n) {
    Vec3 amp = amplitude;
    // The first angle comes from CEng::Random(360); the second is its opposite.
    const float first = static_cast<float>(CEng::Random(360));
    float spread = 90.0f;
    for (int32_t i = 0; i < n; ++i) {
        float a = first;
        if (i == 1) {
            a = std::fmod(first + 180.0f, 360.0f);
        } else if (i > 1) {
            // Later angles sit at the first plus the spread less a random amount, folded into 0 to
            // 360; the spread halves each time, 90 then 45 then 22.5.
            a = first + spread - CEng::RandomFloat(2.0f * spread, 1000);
            a = std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f);
            spread /= 2.0f;
        }
        m_Keyframes.push_back({centre[0] + std::cos(Radians(a)) * amp[0],
                               centre[1] + std::sin(Radians(a)) * amp[1], centre[2]});
        // The amplitude is divided by i + 1 after keyframe i, so keyframes 0 to 4 swing by a, a,
        // a/2, a/6, a/24; z stays on the centre.
        for (float& v : amp) {
            v /= static_cast<float>(i + 1);
        }
    }
    if (!m_Keyframes.empty()) {
        current = m_Keyframes.front();
    }
}

void CEffect::BuildToggle() {
    // Keyframes 0 and 1, with one interval of the whole duration in milliseconds.
    m_Keyframes = {{0, 0, 0}, {1, 1, 1}};
    timed = 1;
    interval = static_cast<uint32_t>(duration * 1000.0f);
    current = m_Keyframes.front();
    // The first keyframe shows from the start; the first step waits one interval, counted from
    // now, and every later one another interval from there.
    m_Position = 1;
    // Example 0.5 s: nextStep is now + 500 ms, and with numerator 500,000,000 ns over denominator
    // 1, step 1 falls due half a second after m_Start. A zero duration sets the denominator to
    // zero, so Step then advances on every call.
    nextStep = EngineClock::TickCount() + interval;
    const uint64_t length = DurationNs(duration);
    m_Planned = true;
    m_Start = EngineClock::Now();
    m_Steps = 1;
    m_DueNumerator = length;
    m_DueDenominator = length != 0 ? 1 : 0;
}

void CEffect::PlanTimetable() {
    // Each plan restarts at now with no steps taken and defaults to no timetable.
    m_Planned = true;
    m_Start = EngineClock::Now();
    m_Steps = 0;
    m_DueNumerator = 0;
    m_DueDenominator = 0;
    const uint64_t length = DurationNs(duration);
    const auto count = static_cast<uint64_t>(m_Keyframes.size());
    if (length == 0 || interval == 0 || count < 2) {
        return;  // one keyframe per step
    }
    if (loop != 0 || pingPong != 0 || m_FrameRate <= 0) {
        // A walk that comes round again keeps the interval per keyframe, so a cycle lasts the
        // duration.
        m_DueNumerator = length;
        // Example: 60 keyframes over 1 s fall due every 1/60 s.
        m_DueDenominator = count;
        return;
    }
    // A single walk spreads its keyframes over the paced frames of its duration: the first
    // on the first frame, the last on the last one.
    const auto rate = static_cast<uint64_t>(m_FrameRate);
    // Frames of the duration, rounded: 0.5 s at 60 fps is 30. With 31 keyframes step k is due k ×
    // 29/30 frames after the start, so keyframe 30 lands on frame 29, the last of the 30.
    const uint64_t frames = std::max<uint64_t>(
        (length * rate + EngineClock::kFrequency / 2) / EngineClock::kFrequency, 1);
    m_DueNumerator = (frames - 1) * EngineClock::kFrequency;
    m_DueDenominator = (count - 1) * rate;
}

uint64_t CEffect::DueAt(uint64_t step) const {
    if (m_DueDenominator == 0) {
        return m_Start;
    }
    // The 128-bit product keeps step × numerator from overflowing; a zero denominator means every
    // step is due at the start.
    return m_Start + static_cast<uint64_t>(static_cast<unsigned __int128>(step) * m_DueNumerator /
                                           m_DueDenominator);
}

CEffect* CEffect::Create(int32_t kind, const float* start, const float* end, float duration,
                         uint8_t blocking, uint8_t pingPong, uint8_t loop, int32_t direction) {
    CEffect* effect = Allocate(kind, duration, blocking, pingPong, loop, direction);
    if (effect == nullptr) {
        return nullptr;
    }
    // The frame rate at creation is kept, so a later change of rate does not reshape this walk's
    // timetable.
    effect->m_FrameRate = g_VideoDevice.FrameRate();
    const Vec3 from = ToVec(start);
    const Vec3 to = ToVec(end);
    const float f = FrameRate();
    // Frames in the duration, truncated: 60 fps × 0.25 s gives 15.
    const int32_t n = static_cast<int32_t>(f * duration);
    // Kinds 3 and 24 are built and then relabelled kind 1; kind 7 moves along x only; kinds that
    // are neither listed nor blocking toggles get no keyframes.
    switch (kind) {
        case 1:
        case 6:
        case 21:
            effect->BuildLine(from, to, n);
            effect->SetInterval();
            break;
        case 3:
            effect->BuildOscillation(from, to, f, duration);
            effect->kind = 1;
            effect->SetInterval();
            break;
        case 5:
            effect->BuildOrbit(from, to, n);
            effect->SetInterval();
            break;
        case 7:
            effect->BuildAxisLine({from[0], 0, 0}, {to[0], 0, 0}, n);
            effect->SetInterval();
            break;
        case 8:
        case 13:
            effect->BuildAxisLine(from, to, n);
            effect->SetInterval();
            break;
        case 24:
            effect->BuildShake(from, to, n);
            effect->kind = 1;
            break;
        case 22:
        case 23:
            effect->BuildToggle();
            break;
        default:
            if (IsBlockingToggle(kind)) {
                effect->blocking = 1;
                effect->BuildToggle();
            }
            break;
    }
    return effect;
}

CEffect* CEffect::CreateFromPoints(int32_t kind, const float (*points)[3], int32_t count,
                                   float duration, uint8_t blocking, uint8_t pingPong, uint8_t loop,
                                   int32_t direction) {
    CEffect* effect = Allocate(kind, duration, blocking, pingPong, loop, direction);
    if (effect != nullptr) {
        // The frame rate is recorded before the point checks, so even an effect left empty carries
        // it.
        effect->m_FrameRate = g_VideoDevice.FrameRate();
    }
    if (effect == nullptr || points == nullptr || count <= 0) {
        return effect;
    }
    // Kind 2 takes the points as keyframes and is then relabelled kind 1; kinds other than 2 and
    // 18 stay empty.
    if (kind == 2) {
        for (int32_t i = 0; i < count; ++i) {
            effect->m_Keyframes.push_back({points[i][0], points[i][1], points[i][2]});
        }
        effect->kind = 1;
    } else if (kind == 18) {
        const int32_t n = static_cast<int32_t>(FrameRate() * duration);
        for (int32_t i = 0; i <= n; ++i) {
            const double t = n > 0 ? static_cast<double>(i) / n : 1.0;
            Vec3 point = {0, 0, 0};
            const int32_t degree = count - 1;
            // Samples the Bézier curve of degree count − 1 at n + 1 even values of t; with n 0, t
            // is 1 alone.
            double binomial = 1.0;  // C(degree, j), updated as j grows
            for (int32_t j = 0; j < count; ++j) {
                const double weight = binomial * std::pow(t, j) * std::pow(1.0 - t, degree - j);
                for (int a = 0; a < 3; ++a) {
                    point[a] += static_cast<float>(weight * points[j][a]);
                }
                // C(d, j + 1) = C(d, j) × (d − j) / (j + 1): degree 2 gives 1, 2, 1, so at t 0.5
                // the points 0, 4, 0 give 0.25·0 + 0.5·4 + 0.25·0 = 2.
                binomial = binomial * (degree - j) / (j + 1);
            }
            effect->m_Keyframes.push_back(point);
        }
        // The last keyframe is set to the final point exactly, free of the rounding in pow.
        effect->m_Keyframes.back() = {points[count - 1][0], points[count - 1][1],
                                      points[count - 1][2]};
    }
    effect->SetInterval();
    return effect;
}

CEffect* CEffect::CreateToggle(int32_t kind, uintptr_t userValue, float duration, uint8_t blocking,
                               uint8_t pingPong, uint8_t loop, int32_t direction) {
    CEffect* effect = Allocate(kind, duration, blocking, pingPong, loop, direction);
    if (effect == nullptr) {
        return nullptr;
    }
    effect->m_FrameRate = g_VideoDevice.FrameRate();
    // Kinds 22 and 23 carry the user value; blocking toggles are forced blocking; any other kind
    // returns with no keyframes and no timetable.
    if (kind == 22 || kind == 23) {
        effect->userValue = userValue;
    } else if (IsBlockingToggle(kind)) {
        effect->blocking = 1;
    } else {
        return effect;
    }
    effect->BuildToggle();
    return effect;
}

CEffect* CEffect::CreateCall(CallFunction function, void* userData, float duration, bool pingPong,
                             bool loop) {
    CEffect* effect =
        CreateToggle(static_cast<int32_t>(EEffectKind::Call), 0, duration, 1, pingPong, loop);
    if (effect != nullptr) {
        // The callback lives in a variant; Function returns it only while the variant holds this
        // type.
        effect->m_Callback = function;
        effect->m_UserData = userData;
    }
    return effect;
}

CEffect* CEffect::CreateFrameCallback(FrameCallback2D callback, float duration, bool pingPong,
                                      bool loop) {
    CEffect* effect = CreateToggle(static_cast<int32_t>(EEffectKind::SetFrameCallback), 0, duration,
                                   1, pingPong, loop);
    if (effect != nullptr) {
        effect->m_Callback = callback;
    }
    return effect;
}

CEffect* CEffect::CreateFrameCallback(FrameCallback3D callback, float duration, bool pingPong,
                                      bool loop) {
    CEffect* effect = CreateToggle(static_cast<int32_t>(EEffectKind::SetFrameCallback), 0, duration,
                                   1, pingPong, loop);
    if (effect != nullptr) {
        effect->m_Callback = callback;
    }
    return effect;
}

CEffect* CEffect::CreateLoadImage(const char* path, float duration, bool blocking) {
    CEffect* effect =
        CreateToggle(static_cast<int32_t>(EEffectKind::LoadImage), 0, duration, blocking);
    if (effect != nullptr) {
        effect->m_ImagePath = path != nullptr ? path : "";
        // userValue points into m_ImagePath, so it stays usable only while this effect lives and
        // the path is not reassigned.
        effect->userValue = reinterpret_cast<uintptr_t>(effect->m_ImagePath.c_str());
    }
    return effect;
}

// get_if yields null when the variant holds another alternative, so each accessor gives null for
// the other callback kinds.
CEffect::CallFunction CEffect::Function() const {
    const CallFunction* f = std::get_if<CallFunction>(&m_Callback);
    return f != nullptr ? *f : nullptr;
}

CEffect::FrameCallback2D CEffect::FrameCallbackFor2D() const {
    const FrameCallback2D* f = std::get_if<FrameCallback2D>(&m_Callback);
    return f != nullptr ? *f : nullptr;
}

CEffect::FrameCallback3D CEffect::FrameCallbackFor3D() const {
    const FrameCallback3D* f = std::get_if<FrameCallback3D>(&m_Callback);
    return f != nullptr ? *f : nullptr;
}

CEffect* CEffect::CreateScroll(const float* start, const float* end, const float* direction,
                               const float* limits, float duration) {
    // A scroll is a kind-1 walk that neither blocks, loops nor turns.
    CEffect* effect = Allocate(1, duration, 0, 0, 0, 1);
    if (effect == nullptr) {
        return nullptr;
    }
    effect->m_FrameRate = g_VideoDevice.FrameRate();
    const Vec3 from = ToVec(start);
    const Vec3 to = ToVec(end);
    const Vec3 dir = ToVec(direction);
    const Vec3 limit = ToVec(limits);
    const int32_t n = static_cast<int32_t>(FrameRate() * duration);
    if (n <= 0) {
        return effect;
    }
    Vec3 step = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        if (dir[a] == 0.0f) {
            continue;
        }
        // The distance along the scroll direction; a negative one wraps through the limit. From 90
        // to 10 moving up with limit 100: −80 + 100 = 20.
        float distance = dir[a] > 0 ? to[a] - from[a] : from[a] - to[a];
        if (distance < 0.0f) {
            distance += limit[a];
        }
        step[a] = (dir[a] > 0 ? distance : -distance) / static_cast<float>(n);
    }
    Vec3 point = from;
    effect->m_Keyframes.push_back(point);
    // With n 2 and a step of 10 that gives 90, 0, 10, the last then set to the end exactly. An
    // axis with no direction stays where it started.
    for (int32_t k = 1; k <= n; ++k) {
        for (int a = 0; a < 3; ++a) {
            if (step[a] == 0.0f) {
                continue;
            }
            point[a] += step[a];
            if (limit[a] > 0.0f) {
                // Folds negatives too: −5 with limit 100 gives fmod −5, plus 100, then 95.
                point[a] = std::fmod(std::fmod(point[a], limit[a]) + limit[a], limit[a]);
            }
        }
        effect->m_Keyframes.push_back(point);
    }
    effect->m_Keyframes.back() = to;
    effect->SetInterval();
    return effect;
}

CEffect::Vec3 CEffect::Produce(const Vec3& keyframe) const {
    Vec3 value = keyframe;
    // Backward walks with an angle turn each keyframe about origin in the x-y plane. Angle 90,
    // origin (10,0,0), keyframe (12,0,0): it becomes (10,2,0), then the shift below gives (0,2,0)
    // for a zero offset.
    if (direction < 0 && angle != 0.0f) {
        const float a = Radians(std::fmod(angle, 360.0f));
        const float dx = value[0] - origin[0];
        const float dy = value[1] - origin[1];
        value[0] = origin[0] + dx * std::cos(a) - dy * std::sin(a);
        value[1] = origin[1] + dx * std::sin(a) + dy * std::cos(a);
    }
    for (int a = 0; a < 3; ++a) {
        // Keyframes are taken relative to origin and placed at offset.
        value[a] = value[a] - origin[a] + offset[a];
    }
    return value;
}

void CEffect::StepOnce() {
    const int32_t count = static_cast<int32_t>(m_Keyframes.size());
    // A position off either end restarts the walk from the first keyframe.
    if (m_Position >= count || m_Position < 0) {
        m_Position = 0;
        m_Index = 0;
    }
    // Backwards walks read the list from its far end.
    const int32_t at = direction < 0 ? count - 1 - m_Position : m_Position;
    current = Produce(m_Keyframes[static_cast<size_t>(at)]);
    // m_Position is the next keyframe to show; m_Index counts within the current leg and restarts
    // at each turn.
    ++m_Position;
    ++m_Index;
    if (m_Position < count) {
        return;
    }
    if (loop != 0) {
        // Reversing the list itself means later reads, KeyframeAt included, see the new order.
        if (pingPong != 0) {
            // The turning keyframe was just shown: continue with its neighbour.
            std::reverse(m_Keyframes.begin(), m_Keyframes.end());
            m_Position = 1;
        } else {
            m_Position = 0;
        }
        m_Index = 0;
    } else if (pingPong != 0) {
        std::reverse(m_Keyframes.begin(), m_Keyframes.end());
        m_Position = 1;
        m_Index = 0;
        pingPong = 0;
    }
}

const float* CEffect::Step() {
    if (m_Keyframes.size() >= 2) {
        // The timetable is planned on the first step, not at creation, so its start is the moment
        // the walk begins to show.
        if (!m_Planned) {
            PlanTimetable();
        }
        if (m_DueDenominator == 0) {
            StepOnce();
        } else {
            const uint64_t now = EngineClock::Now();
            // Every keyframe due by now, so a late frame catches up; a walk that has fallen far
            // behind (a loop across a long pause) goes on from now instead of replaying.
            const uint64_t limit = 2 * static_cast<uint64_t>(m_Keyframes.size()) + 2;
            // With 10 keyframes the limit is 22: after 22 catch-up steps in one call the timetable
            // restarts from now with one step counted.
            for (uint64_t taken = 0; DueAt(m_Steps) <= now; ++taken) {
                if (taken == limit) {
                    m_Start = now;
                    m_Steps = 1;
                    break;
                }
                StepOnce();
                ++m_Steps;
                if (IsFinished()) {
                    break;
                }
            }
        }
        // Converts the next due time from nanoseconds to whole milliseconds, kept in 32 bits.
        nextStep = static_cast<uint32_t>(DueAt(m_Steps) / 1'000'000ull);
        // Marked as timed once any interval exists.
        timed = timed != 0 || interval != 0 ? 1 : 0;
    } else {
        m_Index = 0;
        // No keyframes yields (1, 1, 1); a single keyframe is produced on each call.
        current = m_Keyframes.empty() ? Vec3{1, 1, 1} : Produce(m_Keyframes.front());
        // A single keyframe has been produced once: the walk is over.
        m_Position = m_Keyframes.empty() ? 0 : 1;
    }
    return current.data();
}

bool CEffect::IsFinished() const {
    if (m_Keyframes.empty()) {
        return true;
    }
    // Loops, and ping-pongs still to make their return leg, never finish; the rest finish after
    // their last keyframe.
    return loop == 0 && pingPong == 0 && m_Position >= static_cast<int32_t>(m_Keyframes.size());
}

const float* CEffect::KeyframeAt(int32_t relative) const {
    const int32_t count = static_cast<int32_t>(m_Keyframes.size());
    if (count == 0) {
        return nullptr;
    }
    // Offsets count from the keyframe last shown and wrap both ways: five keyframes at position 1,
    // offset −1 gives (0 − 1) % 5 = −1, then 4; a backward walk then mirrors the index.
    const int32_t base = std::max(m_Position - 1, 0);
    int32_t at = (base + relative) % count;
    if (at < 0) {
        at += count;
    }
    if (direction < 0) {
        at = count - 1 - at;
    }
    return m_Keyframes[static_cast<size_t>(at)].data();
}

void CEffect::Clear() {
    m_Keyframes.clear();
    m_Position = 0;
    m_Index = 0;
}

// Axes with a zero modulus are left alone; fmod keeps the keyframe's sign, so −7 with 5 gives −2.
void CEffect::WrapKeyframes(float mx, float my, float mz) {
    const float m[3] = {mx, my, mz};
    for (Vec3& keyframe : m_Keyframes) {
        for (int a = 0; a < 3; ++a) {
            if (m[a] != 0.0f) {
                keyframe[a] = std::fmod(keyframe[a], m[a]);
            }
        }
    }
}
