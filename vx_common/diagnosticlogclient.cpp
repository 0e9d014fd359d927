/*
 * Hands log entries to the host's typed writer and turns message bytes into short texts. The log
 * wrapper's writing methods end in WriteEntry or WriteText here, which query the writer for its
 * typed interface on each call and let no exception out. The FormatHexDump and LoadUtilityLibrary
 * overloads reduce a counted pointer to a vector, and a vector to pointer and size, where the work
 * is done. Nothing here keeps state between calls.
 */
#include "vx_common/diagnosticlogclient.h"

#include <cstdio>

#include "vx_common/datafilemodule.h"
#include "vx_common/errorreport.h"

namespace {

constexpr std::size_t kHexDumpLimit = 100;
constexpr char kHexDumpTruncated[] = "|Truncated|";

constexpr char kUtilityLibrary[] = "vx_utility_lib.dll";
// Index of the byte used as string id, so a message needs at least 4 bytes.
constexpr std::size_t kResourceByte = 3;

// The string resource `id` of a module, in the ANSI code page.
std::string LoadStringResource(HMODULE module, UINT id)
{
    // A string resource holds at most 4097 characters.
    std::vector<wchar_t> buffer(4098, L'\0');
    const int length = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0)
        return std::string();
    return ATL::WideToNarrow(buffer.data(), length);
}

}  // namespace

namespace vx {
namespace log {

CInstanceText::CInstanceText(long instance, const char* text)
{
    // snprintf returns the length the whole text needs, even when it had to cut it. With instance
    // 7 the prefix takes 13 characters: a text of 242 gives 255 and fits with its NUL, one of 243
    // gives 256 and goes to m_long.
    const int length = std::snprintf(m_buffer, sizeof m_buffer, kInstanceFormat, instance, text);
    if (length < 0) {
        m_long = text;  // cannot happen with this format; the text alone then
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof m_buffer)
        return;
    // One more for the NUL that snprintf writes; the last resize takes it off again.
    m_long.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(&m_long[0], m_long.size(), kInstanceFormat, instance, text);
    m_long.resize(static_cast<std::size_t>(length));
}

void WriteEntry(IVxDiagnosticLogWrite* writer, int level, const char* name, long instance,
                const CLogEntry& entry) noexcept
{
    if (!writer)
        return;
    try {
        ATL::CComQIPtr<IVxDiagnosticLogWrite2> typed(writer);
        if (!typed)
            return;
        switch (entry.Kind()) {
        case CLogEntry::kValue:
            // The temporary CInstanceText lives to the end of the full expression, so its pointer
            // holds during the host call.
            typed->WriteValue(level, kWriterFlags, name, entry.Value(),
                              CInstanceText(instance, entry.TextData()).c_str());
            break;
        case CLogEntry::kScope:
            // The writer gets 0 for entry and 1 for exit, the reverse of the value kept in the
            // entry. The instance number is not passed on.
            typed->WriteScope(level, kWriterFlags, name, entry.IsEntry() ? 0 : 1, entry.TextData());
            break;
        case CLogEntry::kValueLength:
            typed->WriteValueLength(level, kWriterFlags, name, entry.Value(), entry.Length(),
                                    CInstanceText(instance, entry.TextData()).c_str());
            break;
        case CLogEntry::kData:
            typed->WriteData(level, kWriterFlags, name, entry.Direction(),
                             static_cast<const byte*>(entry.Data()), entry.Length(),
                             CInstanceText(instance, entry.TextData()).c_str());
            break;
        // Lifetime entries come here along with free texts; both go out without the instance
        // number.
        default:
            typed->WriteText(level, kWriterFlags, name, entry.TextData());
            break;
        }
    } catch (...) {
    }
}

void WriteText(IVxDiagnosticLogWrite* writer, int level, const char* text) noexcept
{
    if (!writer)
        return;
    try {
        ATL::CComQIPtr<IVxDiagnosticLogWrite2> typed(writer);
        if (typed)
            typed->WriteText(level, kWriterFlags, "", text ? text : "");
    } catch (...) {
    }
}

}  // namespace log
}  // namespace vx

std::string FormatHexDump(const unsigned char* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    if (!data)
        size = 0;
    const std::size_t shown = size < kHexDumpLimit ? size : kHexDumpLimit;
    std::string text;
    // Enough for the longest result: 100 bytes give 200 digits and 99 commas, and the marker adds
    // 11 characters, 310 in all against 312 reserved.
    text.reserve(shown * 3 + sizeof(kHexDumpTruncated));
    for (std::size_t index = 0; index < shown; ++index) {
        if (index != 0)
            text += ',';
        text += kDigits[data[index] >> 4];
        text += kDigits[data[index] & 0x0F];
    }
    // Exactly 100 bytes get no marker; 101 do.
    if (size > kHexDumpLimit)
        text += kHexDumpTruncated;
    return text;
}

std::string FormatHexDump(const std::vector<unsigned char>& bytes)
{
    return FormatHexDump(bytes.data(), bytes.size());
}

std::string FormatHexDump(const counting_ptr<std::vector<unsigned char>>& bytes)
{
    const std::vector<unsigned char>* held = bytes.get();
    return held ? FormatHexDump(*held) : std::string();
}

std::string LoadUtilityLibrary(const unsigned char* data, std::size_t size)
{
    if (!data || size <= kResourceByte)
        return std::string();
    try {
        const std::string path = FindLibraryPath(kUtilityLibrary);
        // An empty path leaves the module null. The library must stay loaded until the string has
        // been copied out, which its destructor ensures by running after the result is built.
        CDataFileModule library(path.c_str());
        if (!library.Get())
            return std::string();
        return LoadStringResource(library.Get(), data[kResourceByte]);
    } catch (...) {
        return std::string();
    }
}

std::string LoadUtilityLibrary(const std::vector<unsigned char>& bytes)
{
    return LoadUtilityLibrary(bytes.data(), bytes.size());
}

std::string LoadUtilityLibrary(const counting_ptr<std::vector<unsigned char>>& bytes)
{
    const std::vector<unsigned char>* held = bytes.get();
    return held ? LoadUtilityLibrary(*held) : std::string();
}
