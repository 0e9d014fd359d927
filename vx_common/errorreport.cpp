/*
 * Composes the text for a failed HRESULT from a message DLL, writes it to a log and leaves it as
 * the thread's COM error object. ReportErrorFromMessageDll runs these steps in that order and
 * hands the HRESULT back unchanged, so callers can return its result directly. SetComErrorInfo
 * does the COM part for an exception that already carries its texts. FindLibraryPath locates the
 * DLLs on disk, and the two path functions in vx::errors keep its answer for later calls.
 */
#include "vx_common/errorreport.h"

#include <oleauto.h>
#include <shlobj.h>

#include <memory>

#include "vx_common/datafilemodule.h"
#include "vx_server/helpers/oza_exception.h"

namespace {

// Allocate the buffer, system table, inserts from an argument array.
constexpr DWORD kFormatFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;
constexpr DWORD kDefaultLanguage = 0x400;
constexpr wchar_t kNoMessageText[] = L"Unable to get error message";
constexpr const char kComErrorInfoWarning[] = "Warning: Unable to set COM error information object\n";

// JoinPath adds no separators, so each part brings its own: the module folder ends in a backslash,
// the common files folder does not, and the parts below therefore start with one.
constexpr const char kVxLibsFolder[] = "..\\vx_libs\\";
constexpr const char kProductApiFolder[] = "\\Zevko\\Ozm\\Product API Libraries\\";
constexpr const char kCommunicationApiFolder[] = "\\Zevko\\Ozm\\Communication API\\";

// Four zero bytes: an empty 8-bit and an empty 16-bit string at once.
const wchar_t kEmptyInsert[2] = {0, 0};

// Gives back the one reference a holder took over; unique_ptr does not call it for null.
struct ComRelease {
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};
template <class I>
using ComHolder = std::unique_ptr<I, ComRelease>;

// Owns the buffer that FormatMessageW allocates, which must go back through LocalFree, also when
// copying the text throws.
struct LocalBuffer {
    ~LocalBuffer()
    {
        if (text)
            LocalFree(text);
    }
    LPWSTR text = nullptr;
};

// Finds the module by the address of this function, so inside a DLL it yields the DLL and not the
// process's executable. The reference count is left alone, so the handle must not be freed.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// On failure text stays untouched, and LocalFree is not called for a null buffer, so the caller
// can still read the last error of the lookup.
bool FormatOne(DWORD flags, HMODULE module, DWORD id, DWORD language, const DWORD_PTR* inserts,
               std::wstring& text)
{
    LocalBuffer buffer;
    // With the allocate flag the buffer argument is really the address of a pointer to fill in,
    // and with the argument array flag the last one points to DWORD_PTR values; hence both casts.
    const DWORD length = FormatMessageW(flags, module, id, language, reinterpret_cast<LPWSTR>(&buffer.text), 0,
                                        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
    if (length == 0 || !buffer.text)
        return false;
    text.assign(buffer.text, length);
    return true;
}

// Message-table texts end with a line end that is not part of the text.
void CutLineEnd(std::wstring& text)
{
    // The size test comes first because size() - 2 would wrap around for a shorter text. One line
    // end at most is removed.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
        text.resize(text.size() - 2);
}

// Gives "title: body", the body alone when there is no title, or a fallback text when there is no
// body; a title alone is dropped.
std::wstring ComposeErrorText(HRESULT hr, DWORD language, const char* dllPath, const CErrorInserts& inserts)
{
    if (language == 0)
        language = kDefaultLanguage;

    CDataFileModule table(dllPath);
    // Without a table of its own the search falls to this module, which has none: the
    // system table answers.
    const HMODULE module = table.Get() ? table.Get() : ThisModule();
    const DWORD flags = kFormatFlags | FORMAT_MESSAGE_FROM_HMODULE;
    const DWORD code = static_cast<DWORD>(hr);

    std::wstring title;
    // The title is the message whose id has the low 16 bits cleared: for 0x80040201 it is
    // 0x80040000, while the body is looked up under the full code.
    const bool hasTitle = FormatOne(flags, module, code & 0xFFFF0000u, language, inserts.Array(), title);
    std::wstring body;
    const bool hasBody = FormatOne(flags, module, code, language, inserts.Array(), body);
    // Read before Unload, since FreeLibrary may change the last error. It matters only when the
    // body lookup failed.
    const DWORD lookupError = GetLastError();
    table.Unload();

    if (hasBody) {
        CutLineEnd(body);
        if (!hasTitle)
            return body;
        CutLineEnd(title);
        return title + L": " + body;
    }

    // The fallback describes why the lookup failed, not hr itself. It takes no inserts from the
    // caller, as those belong to the DLL's messages.
    std::wstring systemText;
    const CErrorInserts noInserts;
    if (FormatOne(kFormatFlags, nullptr, lookupError, 0, noInserts.Array(), systemText)) {
        CutLineEnd(systemText);
        return systemText;
    }
    return kNoMessageText;
}

std::string Narrow(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return std::string();
    // The first call only measures. As the size is passed explicitly, no NUL is counted and the
    // length fits the string exactly.
    const int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring Widen(const std::string& text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// Description only: no source, no GUID, no help file.
void SetErrorDescription(const std::wstring& text)
{
    ICreateErrorInfo* rawCreate = nullptr;
    if (FAILED(CreateErrorInfo(&rawCreate)) || !rawCreate)
        return;
    ComHolder<ICreateErrorInfo> create(rawCreate);
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    IErrorInfo* rawInfo = nullptr;
    if (FAILED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&rawInfo))) || !rawInfo)
        return;
    ComHolder<IErrorInfo> info(rawInfo);
    // SetErrorInfo takes a reference of its own, so the holders may release theirs on return. If
    // an earlier step fails, the thread's previous error object stays in place.
    SetErrorInfo(0, info.get());
}

// folder + parts, or false when the whole does not fit a MAX_PATH buffer.
bool JoinPath(std::string& path, const std::string& folder, const char* middle, const char* name)
{
    // The path is filled in even when the result is false, so it counts only after a true result.
    // The limit leaves room for the NUL: at most 259 characters.
    path = folder;
    path += middle;
    path += name;
    return path.size() < MAX_PATH;
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// This module's folder with its trailing backslash, or empty.
std::string ModuleFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(ThisModule(), path, MAX_PATH);
    // A length of MAX_PATH means the name was cut, and a cut path would give a wrong folder.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string folder(path, length);
    const std::size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos)
        return std::string();
    // For "C:\app\x.dll" this leaves "C:\app", and the backslash is then put back to give
    // "C:\app\".
    folder.resize(slash);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::string CommonProgramFilesFolder()
{
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, path)))
        return std::string();
    return path;
}

}  // namespace

DWORD_PTR CErrorInserts::EmptyText()
{
    // Points to static storage, so the insert needs no owner.
    return reinterpret_cast<DWORD_PTR>(kEmptyInsert);
}

// Tries the module's folder, the library folder beside it, then two folders under the common
// program files; the first match wins. A null name counts as empty.
std::string FindLibraryPath(const char* fileName)
{
    if (!fileName)
        fileName = "";
    std::string path;
    const std::string moduleFolder = ModuleFolder();
    if (!moduleFolder.empty()) {
        if (JoinPath(path, moduleFolder, "", fileName) && FileExists(path))
            return path;
        if (JoinPath(path, moduleFolder, kVxLibsFolder, fileName) && FileExists(path))
            return path;
    }
    const std::string common = CommonProgramFilesFolder();
    if (common.empty())
        return std::string();
    if (JoinPath(path, common, kProductApiFolder, fileName) && FileExists(path))
        return path;
    // The last candidate is returned without looking for the file, so a non-empty result does not
    // prove that it exists.
    if (JoinPath(path, common, kCommunicationApiFolder, fileName))
        return path;
    return std::string();
}

HRESULT ReportErrorFromMessageDll(HRESULT hr, DWORD languageId, const char* dllPath, const CErrorInserts& inserts,
                                  IDLogInterface* log) noexcept
{
    try {
        const std::wstring text = ComposeErrorText(hr, languageId, dllPath, inserts);
        if (log) {
            // A log that throws must not keep the COM error object from being set, hence the inner
            // try.
            try {
                log->Log(vx::level::kError, CLogEntry(static_cast<long>(hr), Narrow(text, CP_THREAD_ACP)));
            } catch (...) {
            }
        }
        // Comes after the log call, so nothing the log does can replace the description.
        SetErrorDescription(text);
    } catch (...) {
    }
    return hr;
}

namespace vx {
namespace errors {

const std::string& FrameworkMessageDllPath()
{
    // Searched on the first call only, with thread-safe initialisation; the reference stays valid,
    // and a DLL installed later is not noticed.
    static const std::string path = FindLibraryPath(kFrameworkMessageDll);
    return path;
}

const std::string& FeatureMessageDllPath()
{
    static const std::string path = FindLibraryPath(kFeatureMessageDll);
    return path;
}

}  // namespace errors
}  // namespace vx

namespace Ozm {

void SetComErrorInfo(const Ozm::ServerApi::CException& exception) noexcept
{
    // Becomes true only when the last step, SetErrorInfo, succeeds; a failed step or an exception
    // before it leaves it false.
    bool set = false;
    try {
        const std::wstring source = Widen(exception.GetLocation(), CP_ACP);
        const std::wstring description = Widen(exception.GetDescription(), CP_ACP);
        ICreateErrorInfo* rawCreate = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&rawCreate)) && rawCreate) {
            ComHolder<ICreateErrorInfo> create(rawCreate);
            IErrorInfo* rawInfo = nullptr;
            if (SUCCEEDED(create->SetDescription(const_cast<LPOLESTR>(description.c_str()))) &&
                SUCCEEDED(create->SetSource(const_cast<LPOLESTR>(source.c_str()))) &&
                SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&rawInfo))) && rawInfo) {
                ComHolder<IErrorInfo> info(rawInfo);
                set = SUCCEEDED(SetErrorInfo(0, info.get()));
            }
        }
    } catch (...) {
    }
    if (!set) {
        OutputDebugStringA(kComErrorInfoWarning);
        // Clears the thread's error object, so the caller does not read one left by an earlier
        // failure as if it belonged to this exception.
        SetErrorInfo(0, nullptr);
    }
}

}  // namespace Ozm
