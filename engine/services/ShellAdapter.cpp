// CShellAdapter: binds the adapter's three functions and holds the shell's running object.
#include "engine/services/ShellAdapter.h"

#include <vector>

CShellAdapter::~CShellAdapter() {
    Release();
}

CShellAdapter::AttachResult CShellAdapter::Attach(const std::string& path) {
    Release();
    // Both a library that does not open and one without the lookup function are reported as
    // NoInterface.
    if (!m_Library.Open(path, kFileName)) {
        return AttachResult::NoInterface;
    }
    auto getActiveObject =
        reinterpret_cast<GetActiveObjectFunction>(m_Library.Symbol("ClientShellGetActiveObject"));
    if (getActiveObject == nullptr) {
        m_Library.Close();
        return AttachResult::NoInterface;
    }
    // From here on, every failure path hands the object back (when it can) before closing the
    // library.
    void* object = getActiveObject(kProgramId);
    if (object == nullptr) {
        m_Library.Close();
        return AttachResult::NoActiveObject;
    }
    m_Invoke = reinterpret_cast<InvokeFunction>(m_Library.Symbol("ClientShellInvoke"));
    m_Release = reinterpret_cast<ReleaseFunction>(m_Library.Symbol("ClientShellRelease"));
    // Only the invoke function is required; without a release function, the object is never handed
    // back.
    if (m_Invoke == nullptr) {
        if (m_Release != nullptr) {
            m_Release(object);
        }
        // Both pointers are cleared so a later Release does not call into the closed library.
        m_Invoke = nullptr;
        m_Release = nullptr;
        m_Library.Close();
        return AttachResult::NoDispatch;
    }
    // m_Object is set last, so IsAttached is true only once every step has succeeded.
    m_Object = object;
    return AttachResult::Attached;
}

void CShellAdapter::Release() {
    // The object is released before the library closes, since the release function lives in that
    // library.
    if (m_Object != nullptr && m_Release != nullptr) {
        m_Release(m_Object);
    }
    m_Object = nullptr;
    m_Invoke = nullptr;
    m_Release = nullptr;
    m_Library.Close();
}

std::optional<int32_t> CShellAdapter::Invoke(int32_t dispatchNumber,
                                             std::initializer_list<int32_t> arguments) {
    if (m_Object == nullptr || m_Invoke == nullptr) {
        return std::nullopt;
    }
    // The list is copied into a vector to pass a contiguous pointer and a count; an empty list
    // passes a count of 0.
    const std::vector<int32_t> values(arguments);
    int32_t result = 0;
    // A non-zero return means the call was not made, and `result` is then ignored.
    if (m_Invoke(m_Object, dispatchNumber, values.data(), static_cast<int32_t>(values.size()),
                 &result) != 0) {
        return std::nullopt;
    }
    return result;
}
