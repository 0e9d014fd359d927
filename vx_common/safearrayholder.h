// Owner of a SAFEARRAY until it is handed out: destroys it on every path that does not Detach.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace vx {

class CSafeArrayHolder {
public:
    explicit CSafeArrayHolder(SAFEARRAY* array = nullptr) : m_array(array) {}
    ~CSafeArrayHolder()
    {
        if (m_array)
            SafeArrayDestroy(m_array);
    }
    CSafeArrayHolder(const CSafeArrayHolder&) = delete;
    CSafeArrayHolder& operator=(const CSafeArrayHolder&) = delete;

    SAFEARRAY* Get() const { return m_array; }
    // For an [in, out] argument: the callee may destroy the array and put another in its place.
    SAFEARRAY** Address() { return &m_array; }
    SAFEARRAY* Detach()
    {
        SAFEARRAY* array = m_array;
        m_array = nullptr;
        return array;
    }

private:
    SAFEARRAY* m_array;
};

// Element access of a locked SAFEARRAY; unlocked when it goes.
template <class Element>
class CSafeArrayData {
public:
    explicit CSafeArrayData(SAFEARRAY* array) : m_array(array)
    {
        void* data = nullptr;
        m_hr = SafeArrayAccessData(array, &data);
        m_data = SUCCEEDED(m_hr) ? static_cast<Element*>(data) : nullptr;
    }
    ~CSafeArrayData()
    {
        if (m_data)
            SafeArrayUnaccessData(m_array);
    }
    CSafeArrayData(const CSafeArrayData&) = delete;
    CSafeArrayData& operator=(const CSafeArrayData&) = delete;

    HRESULT Result() const { return m_hr; }
    Element* Data() const { return m_data; }

private:
    SAFEARRAY* m_array;
    HRESULT m_hr;
    Element* m_data;
};

}  // namespace vx
