// Log interface, log entries and the method scope tracer.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

namespace vx {
namespace level {
constexpr int kError = 1;    // error texts
constexpr int kData = 2;     // message data dumps
constexpr int kTrace = 3;    // method entry/exit, object lifetime
}  // namespace level
}  // namespace vx

class CLogEntry;

// The logging interface every trace goes through. Slot order is fixed.
class IDLogInterface {
public:
    virtual void LogCategory(int level, const char* category, const CLogEntry& entry) = 0;
    virtual void Log(int level, const CLogEntry& entry) = 0;
    virtual void LogInstance(int level, const char* category, long instance, const CLogEntry& entry) = 0;

    // False while entries would go nowhere (a log with no writer attached yet), so tracing code
    // can skip building them. Not a slot: a plain flag beside the interface.
    bool IsWriting() const noexcept { return m_writing.load(std::memory_order_relaxed); }

protected:
    ~IDLogInterface() = default;
    void SetWriting(bool writing) noexcept { m_writing.store(writing, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_writing{true};
};

// Whether an entry handed to log would be written anywhere.
inline bool WantsEntries(const IDLogInterface* log) noexcept
{
    return log && log->IsWriting();
}

// An entry either owns its text or refers to one that outlives it (a name or literal the tracing
// code holds for the call); it is a value handed to a log for the duration of the call.
class CLogEntry {
public:
    enum Kind : int {
        kText = 1,
        kValue = 2,
        kScope = 3,
        kValueLength = 4,
        kLifetime = 5,
        kData = 6,
    };
    enum Direction : int { kReceived = 1, kSent = 2 };

    // kind 1: free text (a null text is empty)
    explicit CLogEntry(const char* text) : m_text(text ? text : ""), m_kind(kText) {}
    explicit CLogEntry(const std::string& text) : m_text(text), m_kind(kText) {}
    // kind 2: a value (an HRESULT in error records) with its text
    CLogEntry(long value, const std::string& text) : m_text(text), m_kind(kValue), m_value(value) {}
    // kind 3: method scope; entry = true on entry, false on exit. A name given as a pointer is
    // referred to.
    static CLogEntry Scope(bool entry, const char* name)
    {
        CLogEntry e(Referred{}, kScope, name);
        e.m_value = entry ? 1 : 0;
        return e;
    }
    static CLogEntry Scope(bool entry, const std::string& name)  // the name is copied
    {
        CLogEntry e(name);
        e.m_kind = kScope;
        e.m_value = entry ? 1 : 0;
        return e;
    }
    // kind 4: a value with a length
    static CLogEntry ValueLength(long value, unsigned long length, const std::string& text)
    {
        CLogEntry e(text);
        e.m_kind = kValueLength;
        e.m_value = value;
        e.m_length = length;
        return e;
    }
    // kind 5: object construction (true) or destruction (false)
    static CLogEntry Lifetime(bool constructing, const std::string& className)
    {
        CLogEntry e((constructing ? "Constructing object " : "Destroying object ") + className);
        e.m_kind = kLifetime;
        return e;
    }
    // kind 6: a data dump, direction 1 received / 2 sent; the text is referred to.
    CLogEntry(const void* data, unsigned long length, const char* text, Direction direction)
        : m_ref(text ? text : ""), m_kind(kData), m_data(data), m_length(length), m_direction(direction)
    {
    }
    CLogEntry(const void* data, unsigned long length, const std::string& text, Direction direction)
        : m_text(text), m_kind(kData), m_data(data), m_length(length), m_direction(direction)
    {
    }

    CLogEntry(const CLogEntry& other)
        : m_text(other.m_text), m_ref(other.m_ref), m_kind(other.m_kind), m_value(other.m_value),
          m_data(other.m_data), m_length(other.m_length), m_direction(other.m_direction)
    {
    }
    CLogEntry& operator=(const CLogEntry&) = delete;

    // A number appended to a text entry is written in signed decimal.
    CLogEntry& operator<<(long number)
    {
        Own();
        m_text += std::to_string(number);
        return *this;
    }
    CLogEntry& operator<<(const std::string& text)
    {
        Own();
        m_text += text;
        return *this;
    }

    // The text, NUL-terminated, valid while the entry is; no copy is made.
    const char* TextData() const noexcept { return m_ref ? m_ref : m_text.c_str(); }
    // The text as an owned string (an entry that refers to its text copies it here once).
    const std::string& Text() const
    {
        if (m_ref) {
            m_text = m_ref;
            m_ref = nullptr;
        }
        return m_text;
    }
    int Kind() const { return m_kind; }
    long Value() const { return m_value; }
    const void* Data() const { return m_data; }
    unsigned long Length() const { return m_length; }
    int Direction() const { return m_direction; }
    bool IsEntry() const { return m_kind == kScope && m_value != 0; }
    bool RefersToText() const { return m_ref != nullptr; }

private:
    struct Referred {};
    CLogEntry(Referred, int kind, const char* text) : m_ref(text ? text : ""), m_kind(kind) {}
    void Own()
    {
        if (m_ref) {
            m_text = m_ref;
            m_ref = nullptr;
        }
    }

    mutable std::string m_text;
    mutable const char* m_ref = nullptr;  // the text when referred to, else null
    int m_kind;
    long m_value = 0;
    const void* m_data = nullptr;
    unsigned long m_length = 0;
    int m_direction = 0;
};

// Writes the entry record when constructed and the exit record when destroyed, however the
// scope ends. A null log, or one that writes nowhere, drops both. The name is referred to when it
// outlives the scope (a literal, a name built once per class); a temporary one is kept.
class CTraceScope {
public:
    CTraceScope(const char* name, IDLogInterface* log) : m_name(name ? name : ""), m_log(log) { Write(true); }
    CTraceScope(const std::string& name, IDLogInterface* log) : m_name(name.c_str()), m_log(log) { Write(true); }
    CTraceScope(std::string&& name, IDLogInterface* log) : m_kept(std::move(name)), m_name(m_kept.c_str()), m_log(log)
    {
        Write(true);
    }
    ~CTraceScope() { Write(false); }
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    void Write(bool entry) noexcept
    {
        if (!WantsEntries(m_log))
            return;
        try {
            m_log->Log(vx::level::kTrace, CLogEntry::Scope(entry, m_name));
        } catch (...) {
        }
    }

    std::string m_kept;
    const char* m_name;
    IDLogInterface* m_log;
};
