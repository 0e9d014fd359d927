/*
 * Turns failed checks and result codes of the server-API objects into CException, with text from a
 * message library. Checks pass a location tag, a code and inserts to ThrowError;
 * ThrowErrorWithInserts formats the description first and then throws. Formatting looks for the
 * library again for each error and falls back to a fixed text, so a missing library changes the
 * description but not the code. The base object's copy-out, refused decoding and version test are
 * here too.
 */
#include "vx_server/helpers/oza_impl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Ozm {
namespace ServerApi {
namespace {

constexpr char kLocationCannotDecode[] = OZA_IMPL_LOCATION(96);
constexpr char kLocationVersion[] = OZA_IMPL_LOCATION(118);
constexpr char kLocationListEmpty[] = OZA_IMPL_LOCATION(233);
constexpr char kLocationListIndex[] = OZA_IMPL_LOCATION(237);
constexpr char kLocationFieldNotSet[] = OZA_IMPL_LOCATION(250);

// The longest path the loader is handed, without its terminator.
constexpr std::size_t kMaxPathLength = 260;

// With ALLOCATE_BUFFER the system allocates the text, and ARGUMENT_ARRAY makes it read the inserts
// as a DWORD_PTR array, not a real va_list.
constexpr DWORD kFormatFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;
constexpr DWORD kLanguageNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// Frees the system's buffer with LocalFree on every way out, even if building the std::string
// throws.
struct FormattedBuffer {
    ~FormattedBuffer()
    {
        if (text)
            LocalFree(text);
    }
    LPSTR text = nullptr;
};

HMODULE ThisModule()
{
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, since a null name would give the process's
    // executable. The reference count stays unchanged, so the handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ThisModule), &module))
        return nullptr;
    return module;
}

std::unique_ptr<CDataFileModule> LoadIfPresent(const char* path)
{
    auto module = std::make_unique<CDataFileModule>(path);
    if (!module->Get())
        return nullptr;
    return module;
}

// This module's folder with the library's name, or "" when it would not fit.
std::string PathBesideThisModule()
{
    char path[kMaxPathLength + 1] = {};
    const HMODULE module = ThisModule();
    if (!module)
        return std::string();
    const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(sizeof path));
    // A truncated path returns the full buffer size, so that case counts as failure too.
    if (length == 0 || length >= sizeof path)
        return std::string();
    const char* backslash = std::strrchr(path, '\\');
    // Keeps the backslash: for C:\a\b.dll the folder length is 5. Without a backslash the result
    // is the bare library name.
    const std::size_t folderLength = backslash ? static_cast<std::size_t>(backslash - path) + 1 : 0;
    if (folderLength + std::strlen(kMessageDllName) > kMaxPathLength)
        return std::string();
    return std::string(path, folderLength) + kMessageDllName;
}

// The "Message DLL" value when it is a string, cut to the longest path; "" otherwise.
std::string PathFromRegistry()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMessageDllKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string path;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only gets type and size; the second reads the data and checks the type
    // again, as the value may change in between.
    if (RegQueryValueExA(key, kMessageDllValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        // Registry strings may lack a terminator, so strnlen bounds the final length by the bytes
        // read.
        path.assign(size, '\0');
        if (RegQueryValueExA(key, kMessageDllValue, nullptr, &type, reinterpret_cast<BYTE*>(&path[0]), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            path.clear();
        else
            path.resize(strnlen(path.c_str(), std::min<std::size_t>(size, kMaxPathLength)));
    }
    RegCloseKey(key);
    return path;
}

}  // namespace

// ---- CBaseImpl ----------------------------------------------------------------------------------

counting_ptr<ByteVector> CBaseImpl::GetData()
{
    return counting_ptr<ByteVector>(new ByteVector(m_rawData));
}

void CBaseImpl::SetData(const ByteVector& data)
{
    (void)data;
    ThrowError(kLocationCannotDecode, kErrCannotDecode);
}

void CBaseImpl::SetVersionInWindow(const char* operation, const CEktVersion& version, const CEktVersion& from,
                                   const CEktVersion* below)
{
    // The window includes from and excludes below; a null below leaves it open upwards. A refused
    // version leaves m_version as it was.
    if (version.IsBelow(from) || (below && !version.IsBelow(*below)))
        ThrowError(kLocationVersion, kErrVersion, operation, version.GetMajor(), version.GetMinor());
    m_version = version;
}

// ---- errors -------------------------------------------------------------------------------------

std::unique_ptr<CDataFileModule> LoadMessageDll()
{
    // The search order is this module's folder, the loader's own search for the bare name, then
    // the registry path.
    const std::string beside = PathBesideThisModule();
    if (!beside.empty()) {
        if (auto module = LoadIfPresent(beside.c_str()))
            return module;
    }
    if (auto module = LoadIfPresent(kMessageDllName))
        return module;
    const std::string registered = PathFromRegistry();
    if (!registered.empty())
        return LoadIfPresent(registered.c_str());
    return nullptr;
}

std::string FormatErrorDescription(HRESULT hr, const CErrorInserts& inserts)
{
    const std::unique_ptr<CDataFileModule> table = LoadMessageDll();
    if (!table)
        return kNoErrorDescription;
    FormattedBuffer buffer;
    const DWORD length =
        FormatMessageA(kFormatFlags, table->Get(), static_cast<DWORD>(hr), kLanguageNeutral,
                       reinterpret_cast<LPSTR>(&buffer.text), 0,
                       reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts.Array())));
    if (length == 0 || !buffer.text)
        return kUnformattableDescription;
    std::string description(buffer.text, length);
    // Message table texts usually end in CR LF, which is dropped here.
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
        description.pop_back();
    return description;
}

void ThrowErrorWithInserts(const char* location, HRESULT hr, const CErrorInserts& inserts)
{
    throw CException(location, hr, FormatErrorDescription(hr, inserts));
}

void CheckIndex(std::size_t index, std::size_t size, const char* context)
{
    if (index < size)
        return;
    // Empty lists go first, because size - 1 would wrap around. With size 3, index 3 reports 3 and
    // the highest valid index, 2.
    if (size == 0)
        ThrowError(kLocationListEmpty, kErrListEmpty, context, index);
    ThrowError(kLocationListIndex, kErrListIndex, context, index, size - 1);
}

void CheckFieldSet(bool isSet, const char* context)
{
    if (!isSet)
        ThrowError(kLocationFieldNotSet, kErrFieldNotSet, context);
}

std::string NarrowForInsert(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text)
        narrow += static_cast<unsigned>(c) > 127 ? static_cast<char>(0xBF) : static_cast<char>(c);
    return narrow;
}

}  // namespace ServerApi
}  // namespace Ozm
