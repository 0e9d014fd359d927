// Internal exceptions and the throw helpers; the mapping to HRESULTs is in ozmexception.cpp.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

class IDLogInterface;

namespace Ozm {

// Success code of stream and message operations; non-negative, so ThrowIfFailed lets it pass.
constexpr HRESULT kOzmSuccess = 0x04000000;

// What HResultFromException and ReportUnexpectedError give, with their framework texts.
constexpr HRESULT kStandardException = static_cast<HRESULT>(0x840E0001);
constexpr HRESULT kInternalException = static_cast<HRESULT>(0x840E0002);
constexpr HRESULT kUnexpectedException = static_cast<HRESULT>(0x840E0003);
constexpr HRESULT kOutOfRange = static_cast<HRESULT>(0x840E0503);
constexpr HRESULT kLogicError = static_cast<HRESULT>(0x840E0504);

class CException : public std::exception {
public:
    explicit CException(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

class CHrException : public CException {
public:
    CHrException(const std::string& location, HRESULT hr) : CException(location), m_hr(hr) {}
    HRESULT GetHResult() const { return m_hr; }

private:
    HRESULT m_hr;
};

class CQueryInterfaceException : public CHrException {
public:
    CQueryInterfaceException(const std::string& location, const IID& iid, HRESULT hr)
        : CHrException(location, hr), m_iid(&iid) {}
    const IID& GetIID() const { return *m_iid; }

private:
    const IID* m_iid;
};

class CHrUnhandledException : public CException {
public:
    CHrUnhandledException(const std::string& location, HRESULT hr) : CException(location), m_hr(hr) {}
    HRESULT GetHResult() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The log argument is accepted for call-site symmetry; the helpers do not write to it.
inline void ThrowIfFailed(HRESULT hr, const char* location, IDLogInterface* log = nullptr)
{
    (void)log;
    if (FAILED(hr))
        throw CHrException(location, hr);
}

inline void ThrowHrIfFalse(bool condition, HRESULT hr, const char* location, IDLogInterface* log = nullptr)
{
    (void)log;
    if (!condition)
        throw CHrUnhandledException(location, hr);
}

inline void ThrowIfNoInterface(const void* pointer, const IID& iid, const char* location)
{
    if (!pointer)
        throw CQueryInterfaceException(location, iid, E_NOINTERFACE);
}

inline void ThrowIfFalse(bool condition, const char* text, IDLogInterface* log = nullptr)
{
    (void)log;
    if (!condition)
        throw CException(text);
}

// The HRESULT of a COM method that caught `e`, with COM error information set where the text
// was not set at the throw site.
HRESULT HResultFromException(IDLogInterface* log, const std::exception& e) noexcept;

// Catch-all for exceptions of a non-standard type: 0x840E0003 with its text.
HRESULT ReportUnexpectedError(IDLogInterface* log) noexcept;

// The one method boundary: runs `body` and maps whatever it throws.
//   return Ozm::MethodBoundary(log, [&] { ...; return S_OK; });
template <class Body>
HRESULT MethodBoundary(IDLogInterface* log, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        return HResultFromException(log, e);
    } catch (...) {
        return ReportUnexpectedError(log);
    }
}

}  // namespace Ozm

// The HRESULT holder of the result-object creators: a failure is thrown as a long.
class CHrCheck {
public:
    CHrCheck() = default;
    CHrCheck& operator=(HRESULT hr)
    {
        m_hr = hr;
        if (FAILED(hr))
            throw static_cast<long>(hr);
        return *this;
    }
    HRESULT Get() const { return m_hr; }

private:
    HRESULT m_hr = S_OK;
};
