// Error texts from the message-table DLLs, set as COM error information and logged.
//
// Every reporter returns the HRESULT it was given and never fails the operation that reports:
//   return ReportStreamError(log, 0x8400A00C);
//   return m_errorHandler.Error(hr, resourceName.c_str(), requestDump.c_str(), replyDump.c_str());
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "vx_common/dlog.h"

namespace Ozm {
namespace ServerApi {
class CException;
}  // namespace ServerApi
}  // namespace Ozm

// Message-table DLLs of the system's own code families.
constexpr const char kStreamMessageDll[] = "ozmcommunicationstreamapi_msg.dll";
constexpr const char kFrameworkMessageDll[] = "vx_framework_libps.dll";
constexpr const char kFeatureMessageDll[] = "vx_noncellularwireless_lib.dll";
constexpr const char kServerMessageDll[] = "vx_server_msg.dll";

// The inserts of one report, as the 32-bit argument array FormatMessage reads: texts as pointers
// to 8-bit strings (%n!hs! in the message text), integers as values (%n!d!, %n!08X!).
// The array is always filled up to kMaxInserts with empty texts, so a message text that names
// more inserts than the reporter passed reads nothing past the arguments.
// Texts are not copied: the inserts live as long as the reporter's arguments (one call).
class CErrorInserts {
public:
    static constexpr std::size_t kMaxInserts = 16;

    template <class... Args>
    explicit CErrorInserts(const Args&... args)
    {
        static_assert(sizeof...(Args) <= kMaxInserts, "too many inserts for one error text");
        std::size_t index = 0;
        (Set(index++, args), ...);
        for (; index < kMaxInserts; ++index)
            m_values[index] = EmptyText();
    }

    const DWORD_PTR* Array() const { return m_values; }

    // Reads as an empty text whether the message text takes it as an 8-bit or a 16-bit string.
    static DWORD_PTR EmptyText();

private:
    void Set(std::size_t index, const char* text)
    {
        m_values[index] = text ? reinterpret_cast<DWORD_PTR>(text) : EmptyText();
    }
    void Set(std::size_t index, char* text) { Set(index, static_cast<const char*>(text)); }
    void Set(std::size_t index, const std::string& text)
    {
        m_values[index] = reinterpret_cast<DWORD_PTR>(text.c_str());
    }
    template <class Number>
    void Set(std::size_t index, const Number& number)
    {
        static_assert(std::is_integral<Number>::value || std::is_enum<Number>::value,
                      "an error insert is an 8-bit text or an integer");
        // Signed values keep their sign in the 32-bit slot (%d reads them back as negative).
        m_values[index] = static_cast<DWORD_PTR>(static_cast<long long>(number));
    }

    DWORD_PTR m_values[kMaxInserts];
};

// The path of a DLL the system ships beside itself, first hit wins:
//   1. the folder of this library's module, 2. that folder + "..\vx_libs\",
//   3. <common program files>\Zevko\Ozm\Product API Libraries\,
//   4. otherwise <common program files>\Zevko\Ozm\Communication API\ (not tested).
// A path that does not fit in MAX_PATH characters is never truncated into another name: that
// position counts as not found. Returns an empty string when no position fits.
std::string FindLibraryPath(const char* fileName);

// Composes the text of hr from the message table of the DLL at dllPath (null or empty: the
// system table): "<title>: <body>", the title being the text of hr with its low word cleared.
// Logs it as a level-1 record with hr as value when log is not null, sets it as the thread's
// COM error information and returns hr. Language 0 means 0x400.
HRESULT ReportErrorFromMessageDll(HRESULT hr, DWORD languageId, const char* dllPath,
                                  const CErrorInserts& inserts, IDLogInterface* log) noexcept;

namespace vx {
namespace errors {
// Paths of the framework and feature tables, searched once per process (thread-safe).
const std::string& FrameworkMessageDllPath();
const std::string& FeatureMessageDllPath();

// Reports hr with the table of the DLL at path(); when the path cannot be had, hr is returned
// unreported.
template <class Path, class... Args>
HRESULT ReportWithTable(IDLogInterface* log, const Path& path, HRESULT hr, const Args&... inserts) noexcept
{
    try {
        const std::string& dllPath = path();
        return ReportErrorFromMessageDll(hr, 0, dllPath.c_str(), CErrorInserts(inserts...), log);
    } catch (...) {
        return hr;
    }
}
}  // namespace errors
}  // namespace vx

// Stream and message codes 0x8400A0xx; the stream table is searched on every report.
template <class... Args>
HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const Args&... inserts) noexcept
{
    return vx::errors::ReportWithTable(log, [] { return FindLibraryPath(kStreamMessageDll); }, hr, inserts...);
}

// Framework codes 0x840Exxxx.
template <class... Args>
HRESULT ReportFrameworkError(IDLogInterface* log, HRESULT hr, const Args&... inserts) noexcept
{
    return vx::errors::ReportWithTable(log, vx::errors::FrameworkMessageDllPath, hr, inserts...);
}

// Feature codes 0x8417xxxx and E_OUTOFMEMORY.
template <class... Args>
HRESULT ReportFeatureError(IDLogInterface* log, HRESULT hr, const Args&... inserts) noexcept
{
    return vx::errors::ReportWithTable(log, vx::errors::FeatureMessageDllPath, hr, inserts...);
}

// Framework table, no log record.
template <class... Args>
HRESULT ReportError(HRESULT hr, const Args&... inserts) noexcept
{
    return ReportFrameworkError(nullptr, hr, inserts...);
}

// Feature table, no log record.
template <class... Args>
HRESULT FormatError(HRESULT hr, const Args&... inserts) noexcept
{
    return ReportFeatureError(nullptr, hr, inserts...);
}

// The table of the DLL named by the caller, handed to the system loader unchanged; no log record.
template <class... Args>
HRESULT SetModuleErrorInfo(const char* dllName, HRESULT hr, const Args&... inserts) noexcept
{
    try {
        return ReportErrorFromMessageDll(hr, 0, dllName, CErrorInserts(inserts...), nullptr);
    } catch (...) {
        return hr;
    }
}

namespace Ozm {
// Sets the source and description of a server-API exception as the thread's COM error
// information; clears it when that cannot be done.
void SetComErrorInfo(const Ozm::ServerApi::CException& exception) noexcept;
}  // namespace Ozm

// The error-handler part of every feature and value class. The class's framework base hands it
// the owning object's log once (SetErrorLog); the log may drop records while it has no writer.
class CErrorHandlerBase {
public:
    void SetErrorLog(IDLogInterface* log) { m_errorLog = log; }
    IDLogInterface* GetErrorLog() const { return m_errorLog; }

    // The feature table's text of hr with the inserts: logged, set as COM error information.
    template <class... Args>
    HRESULT Error(HRESULT hr, const Args&... inserts) const noexcept
    {
        return ReportFeatureError(m_errorLog, hr, inserts...);
    }

    // The same with the table of the named DLL, found by FindLibraryPath.
    template <class... Args>
    HRESULT ErrorFromMessageDll(const char* dllName, HRESULT hr, const Args&... inserts) const noexcept
    {
        return vx::errors::ReportWithTable(m_errorLog, [dllName] { return FindLibraryPath(dllName); }, hr, inserts...);
    }

private:
    IDLogInterface* m_errorLog = nullptr;
};

template <class T>
class CErrorHandler : public CErrorHandlerBase {
};
