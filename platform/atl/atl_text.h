// Text conversions through an ANSI code page, and the BSTR holder.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <memory>
#include <string>

namespace ATL {

namespace detail {
// Converts text between wide and narrow forms and owns BSTR strings. Both converters call the
// system twice, first to measure and then to fill a string of that size, and return an empty
// string when there is nothing to convert or measuring fails. The public wrappers only choose the
// length and code page. The BSTR holder uses the same converters for narrow text, and its
// assignments and Append replace the held string through Attach, which frees the old one.
inline std::wstring ToWide(const char* text, int length, UINT codePage)
{
    if (!text || length == 0)
        return std::wstring();
    // With length -1 the count includes the terminator: "ab" gives 3, and the result is cut back
    // to 2 below.
    int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, text, length, &result[0], needed);
    if (length < 0)
        result.resize(static_cast<size_t>(needed) - 1);  // drop the converted terminator
    return result;
}

inline std::string ToNarrow(const wchar_t* text, int length, UINT codePage)
{
    if (!text || length == 0)
        return std::string();
    // The count is in bytes and can exceed the number of wide characters, since a multibyte code
    // page may need several bytes for one. The last two arguments stay null because CP_UTF8
    // accepts nothing else there.
    int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string result(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, text, length, &result[0], needed, nullptr, nullptr);
    // As in ToWide, a length of -1 made the system convert the terminator too, so it is removed
    // here.
    if (length < 0)
        result.resize(static_cast<size_t>(needed) - 1);
    return result;
}
}  // namespace detail

// Narrow texts of the system are in the ANSI code page; a caller that must follow the thread's
// code page passes CP_THREAD_ACP as the last argument (NarrowToWide(text, -1, CP_THREAD_ACP)).
// Length -1: up to the terminating zero. A null text converts to an empty one; the string forms
// keep embedded zeros.
inline std::wstring NarrowToWide(const char* text, int length = -1, UINT codePage = CP_ACP)
{
    return detail::ToWide(text, length, codePage);
}

inline std::wstring NarrowToWide(const std::string& text, UINT codePage = CP_ACP)
{
    return detail::ToWide(text.data(), static_cast<int>(text.size()), codePage);
}

inline std::string WideToNarrow(const wchar_t* text, int length = -1, UINT codePage = CP_ACP)
{
    return detail::ToNarrow(text, length, codePage);
}

inline std::string WideToNarrow(const std::wstring& text, UINT codePage = CP_ACP)
{
    return detail::ToNarrow(text.data(), static_cast<int>(text.size()), codePage);
}

// Owns one BSTR or null. The two are kept apart when copying, although comparison treats null as
// empty.
class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    CComBSTR(const wchar_t* text) : m_str(text ? SysAllocString(text) : nullptr) {}
    CComBSTR(const wchar_t* text, UINT length) : m_str(SysAllocStringLen(text, length)) {}
    // An empty std::wstring gives an allocated BSTR of length zero, not a null one.
    CComBSTR(const std::wstring& text) : CComBSTR(text.data(), static_cast<UINT>(text.size())) {}
    explicit CComBSTR(const char* text, UINT codePage = CP_ACP)
    {
        if (text)
            *this = CComBSTR(NarrowToWide(text, -1, codePage));
    }
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        // std::addressof avoids the overloaded &, which would free the string of other before it
        // could be copied.
        if (this != std::addressof(other))
            Attach(other.Copy());
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other))
            Attach(other.Detach());
        return *this;
    }
    CComBSTR& operator=(const wchar_t* text)
    {
        // Assigning the held pointer to itself is skipped. Otherwise the new copy is allocated
        // before Attach frees the old string, so text may also point inside it.
        if (text != m_str)
            Attach(text ? SysAllocString(text) : nullptr);
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // For out-parameters: the held string is freed first.
    BSTR* operator&() noexcept
    {
        Empty();
        return &m_str;
    }
    bool operator!() const noexcept { return m_str == nullptr; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    void Empty() noexcept
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR other) noexcept
    {
        if (other != m_str) {
            SysFreeString(m_str);
            m_str = other;
        }
    }
    BSTR Detach() noexcept
    {
        BSTR old = m_str;
        m_str = nullptr;
        return old;
    }
    // Copies by byte length rather than up to a terminator, so embedded zeros and an odd number of
    // bytes survive.
    BSTR Copy() const { return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        *out = Copy();
        // A null source is a successful copy of null; only a non-null string that came back null
        // means the allocation failed.
        return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
    }
    // Builds the joined string in a new buffer and swaps it in last, so text may point into the
    // held string and a failed allocation leaves the old text intact. With 3 characters held and 2
    // added, 5 are allocated and the new ones start at index 3. SysAllocStringLen adds the
    // terminator.
    HRESULT Append(const wchar_t* text, UINT length)
    {
        UINT mine = Length();
        BSTR joined = SysAllocStringLen(nullptr, mine + length);
        if (!joined)
            return E_OUTOFMEMORY;
        if (mine)
            memcpy(joined, m_str, mine * sizeof(wchar_t));
        if (length)
            memcpy(joined + mine, text, length * sizeof(wchar_t));
        Attach(joined);
        return S_OK;
    }
    HRESULT Append(const wchar_t* text) { return text ? Append(text, static_cast<UINT>(wcslen(text))) : S_OK; }
    CComBSTR& operator+=(const wchar_t* text)
    {
        Append(text);
        return *this;
    }
    // Equal texts; a null BSTR equals an empty one, as COM treats them alike.
    bool operator==(const wchar_t* text) const
    {
        // wcscmp stops at the first zero, so characters after an embedded zero do not take part in
        // the comparison.
        const wchar_t* mine = m_str ? m_str : L"";
        return wcscmp(mine, text ? text : L"") == 0;
    }
    bool operator!=(const wchar_t* text) const { return !(*this == text); }

    std::wstring ToWString() const { return m_str ? std::wstring(m_str, Length()) : std::wstring(); }
    std::string ToNarrow(UINT codePage = CP_ACP) const { return m_str ? detail::ToNarrow(m_str, static_cast<int>(Length()), codePage) : std::string(); }

    BSTR m_str = nullptr;
};

}  // namespace ATL
