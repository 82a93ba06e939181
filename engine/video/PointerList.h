// CPointerList: the engine's fixed list of pointers (2D layers, 3D nodes, callback lists).
//
// 512 slots holding at most 511 distinct entries, in insertion order. The list never owns its
// entries and never allocates, so a frame can walk and edit it freely. Index values
// kFirstIndex and kLastIndex address the first and the last entry.
#pragma once

#include <cstdint>

template <typename T>
class CPointerList {
public:
    static constexpr int32_t kSlots = 512;
    static constexpr int32_t kFirstIndex = 513;
    static constexpr int32_t kLastIndex = 514;

    // Appends `item` when it is not yet listed and room remains; false otherwise.
    bool Add(T* item) {
        if (item == nullptr || m_Count > kSlots - 2 || IndexOf(item) >= 0) {
            return false;
        }
        m_Slots[m_Count++] = item;
        ++m_Changes;
        return true;
    }

    // Removes the first entry equal to `item` and closes the gap.
    bool Remove(T* item) {
        const int32_t at = IndexOf(item);
        if (at < 0) {
            return false;
        }
        for (int32_t i = at; i + 1 < m_Count; ++i) {
            m_Slots[i] = m_Slots[i + 1];
        }
        m_Slots[--m_Count] = nullptr;
        ++m_Changes;
        return true;
    }

    int32_t IndexOf(T* item) const {
        for (int32_t i = 0; i < m_Count; ++i) {
            if (m_Slots[i] == item) {
                return i;
            }
        }
        return -1;
    }
    bool Contains(T* item) const { return IndexOf(item) >= 0; }

    // Entry at `index` (or first/last for kFirstIndex/kLastIndex); null when out of range.
    T* Get(int32_t index) const {
        if (index == kFirstIndex) {
            index = 0;
        } else if (index == kLastIndex) {
            index = m_Count - 1;
        }
        return index >= 0 && index < m_Count ? m_Slots[index] : nullptr;
    }

    int32_t Count() const { return m_Count; }
    void Clear() {
        for (int32_t i = 0; i < m_Count; ++i) {
            m_Slots[i] = nullptr;
        }
        m_Count = 0;
        ++m_Changes;
    }

    // Counts the changes made to the list, so a walk can tell whether its copy is still current.
    uint32_t Changes() const { return m_Changes; }

private:
    T* m_Slots[kSlots] = {};
    int32_t m_Count = 0;
    uint32_t m_Changes = 0;
};
