// The diagnostic log of feature and value objects: the wrapper that writes entries to the host's
// log writer, the per-object log client, the forwarding log of value objects, and the two text
// helpers used in message traces and error inserts.
//
// Logs are shared: a feature object's log wrapper lives in a counted block, so a value object
// that got its creator's log keeps writing after the creator is gone.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/counting_ptr.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace log {
// Passed with every entry to the host's typed writer.
constexpr long kWriterFlags = 32;
constexpr char kInstanceFormat[] = "Instance: %ld, %s";
// The instance number that Log writes with; LogInstance writes the one it is given.
constexpr long kLogInstance = 0;

// "Instance: <n>, <text>", formatted once into a buffer of its own; only a text longer than
// the buffer takes the heap.
class CInstanceText {
public:
    CInstanceText(long instance, const char* text);
    CInstanceText(const CInstanceText&) = delete;
    CInstanceText& operator=(const CInstanceText&) = delete;
    const char* c_str() const { return m_long.empty() ? m_buffer : m_long.c_str(); }

private:
    char m_buffer[256];
    std::string m_long;
};

// Writes one entry to the host's writer through IVxDiagnosticLogWrite2, by the entry's kind; a
// writer that does not answer it gets nothing. Never throws; the host's result is ignored.
void WriteEntry(IVxDiagnosticLogWrite* writer, int level, const char* name, long instance,
                const CLogEntry& entry) noexcept;
// A free text with an empty name (slot 7 of the typed writer).
void WriteText(IVxDiagnosticLogWrite* writer, int level, const char* text) noexcept;
}  // namespace log
}  // namespace vx

// The log of one object, written to the host's log writer once one is attached. Attach and the
// writing threads (the library's callback thread among them) may meet, so the writer is swapped
// and read under a short lock; the host call itself runs outside it.
template <class WriterPtr>
class CDiagnosticLogWrapperT : public IDLogInterface {
public:
    CDiagnosticLogWrapperT() { SetWriting(false); }
    ~CDiagnosticLogWrapperT() = default;
    CDiagnosticLogWrapperT(const CDiagnosticLogWrapperT&) = delete;
    CDiagnosticLogWrapperT& operator=(const CDiagnosticLogWrapperT&) = delete;

    void LogCategory(int, const char*, const CLogEntry&) override {}

    void Log(int level, const CLogEntry& entry) override
    {
        if (auto attached = Snapshot())
            vx::log::WriteEntry(attached->writer, level, attached->name.c_str(), vx::log::kLogInstance, entry);
    }

    void LogInstance(int level, const char* name, long instance, const CLogEntry& entry) override
    {
        if (auto attached = Snapshot())
            vx::log::WriteEntry(attached->writer, level, name ? name : "", instance, entry);
    }

    void Write(int level, const char* name, long instance, const CLogEntry& entry) noexcept
    {
        if (auto attached = Snapshot())
            vx::log::WriteEntry(attached->writer, level, name ? name : "", instance, entry);
    }

    void WriteText(int level, const char* text) noexcept
    {
        if (auto attached = Snapshot())
            vx::log::WriteText(attached->writer, level, text);
    }

    void Attach(IVxDiagnosticLogWrite* writer, const char* name, long instance)
    {
        auto attached = std::make_shared<Attachment>();
        attached->writer = writer;
        attached->name = name ? name : "";
        std::shared_ptr<const Attachment> old;  // released after the lock
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
            old = std::move(m_attached);
            m_attached = writer ? std::move(attached) : nullptr;
            m_instance = instance;
            SetWriting(writer != nullptr);
        }
    }

    bool HasWriter() const
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        return m_attached != nullptr;
    }
    long GetInstanceNumber() const
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        return m_instance;
    }

private:
    // What Attach sets, replaced as a whole, so a writing thread takes it with one counted copy.
    struct Attachment {
        WriterPtr writer;
        std::string name;
    };

    std::shared_ptr<const Attachment> Snapshot() const noexcept
    {
        if (!IsWriting())
            return nullptr;
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        return m_attached;
    }

    mutable ATL::CComAutoCriticalSection m_lock;
    std::shared_ptr<const Attachment> m_attached;
    long m_instance = -1;
};

using CDiagnosticLogWrapper = CDiagnosticLogWrapperT<ATL::CComPtr<IVxDiagnosticLogWrite>>;

namespace vx {
namespace log {
// Location tags of the log client's initialisation; its failures are dropped by the caller.
constexpr char kTagNoAccess[] = "vx_common\\diagnosticlogclient.h(173) : Warning: ";
constexpr char kTagFrameworkService[] = "vx_common\\diagnosticlogclient.h(175) : Warning: ";
constexpr char kTagFrameworkInterface[] = "vx_common\\diagnosticlogclient.h(177) : Warning: ";
constexpr char kTagLogWriter[] = "vx_common\\diagnosticlogclient.h(179) : Warning: ";
constexpr char kTagNoWriter[] = "vx_common\\diagnosticlogclient.h(186) : Warning: ";
}  // namespace log
}  // namespace vx

// The log part of feature and value classes: an instance number per object of class T (the
// first object of each class gets 1), and the log wrapper attached to the host's writer when the
// host hands over the subsystem access.
template <class T, long Flags = vx::log::kWriterFlags>
class CDiagnosticLogClient {
public:
    CDiagnosticLogClient() : m_instance(++s_instances), m_log(std::make_shared<CDiagnosticLogWrapper>()) {}

    ~CDiagnosticLogClient()
    {
        m_log->Log(vx::level::kTrace, CLogEntry::Lifetime(false, ClassTypeName<T>()));
    }

    CDiagnosticLogClient(const CDiagnosticLogClient&) = delete;
    CDiagnosticLogClient& operator=(const CDiagnosticLogClient&) = delete;

    // Attaches the framework service's log writer. Throws at the first missing piece; the
    // object then keeps tracing nothing.
    void Initialize(ISubsystemAccess* access)
    {
        Ozm::ThrowHrIfFalse(access != nullptr, E_POINTER, vx::log::kTagNoAccess);
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_Framework, &service), vx::log::kTagFrameworkService);
        ATL::CComQIPtr<IVxFrameworkSubsystem> framework(service);
        Ozm::ThrowIfNoInterface(framework, __uuidof(IVxFrameworkSubsystem), vx::log::kTagFrameworkInterface);
        ATL::CComPtr<IUnknown> writerObject;
        Ozm::ThrowIfFailed(framework->GetDiagnosticLog(&writerObject), vx::log::kTagLogWriter);
        ATL::CComQIPtr<IVxDiagnosticLogWrite> writer(writerObject);
        SetLogWriter(writer);
    }

    void SetLogWriter(IVxDiagnosticLogWrite* writer)
    {
        Ozm::ThrowIfNoInterface(writer, __uuidof(IVxDiagnosticLogWrite), vx::log::kTagNoWriter);
        m_log->Attach(writer, ClassTypeName<T>(), m_instance);
        m_log->Log(vx::level::kTrace, CLogEntry::Lifetime(true, ClassTypeName<T>()));
    }

    // The log every trace of the object goes to; valid for the object's life.
    IDLogInterface* GetLog() const { return m_log.get(); }
    // The same log as a counted reference, for value objects and streams that may outlive the
    // object.
    std::shared_ptr<IDLogInterface> GetSharedLog() const { return m_log; }
    CDiagnosticLogWrapper& GetLogWrapper() const { return *m_log; }
    long GetInstanceNumber() const { return m_instance; }

private:
    static inline std::atomic<long> s_instances{0};

    long m_instance;
    std::shared_ptr<CDiagnosticLogWrapper> m_log;
};

// The forwarding log of value and result objects: writes to the log its creator handed it, and
// keeps that log alive. Without one it drops every entry.
class CIDLogInterfaceWrapper : public IDLogInterface {
public:
    CIDLogInterfaceWrapper() = default;
    ~CIDLogInterfaceWrapper() = default;
    CIDLogInterfaceWrapper(const CIDLogInterfaceWrapper&) = delete;
    CIDLogInterfaceWrapper& operator=(const CIDLogInterfaceWrapper&) = delete;

    void SetLogInterface(std::shared_ptr<IDLogInterface> target) noexcept
    {
        std::atomic_store(&m_target, std::move(target));
    }
    std::shared_ptr<IDLogInterface> GetLogInterface() const noexcept { return std::atomic_load(&m_target); }

    void LogCategory(int level, const char* category, const CLogEntry& entry) override
    {
        try {
            if (auto target = GetLogInterface())
                target->LogCategory(level, category, entry);
        } catch (...) {
        }
    }
    void Log(int level, const CLogEntry& entry) override
    {
        try {
            if (auto target = GetLogInterface())
                target->Log(level, entry);
        } catch (...) {
        }
    }
    void LogInstance(int level, const char* category, long instance, const CLogEntry& entry) override
    {
        try {
            if (auto target = GetLogInterface())
                target->LogInstance(level, category, instance, entry);
        } catch (...) {
        }
    }

private:
    std::shared_ptr<IDLogInterface> m_target;
};

// The log part of value classes that trace into their creator's log:
//   CComObject<CValue>* value; ...; value->SetLogInterface(GetSharedLog());
class CDiagnosticLogClientLite {
public:
    void SetLogInterface(std::shared_ptr<IDLogInterface> target) noexcept
    {
        m_log.SetLogInterface(std::move(target));
    }
    IDLogInterface* GetLog() const { return &m_log; }
    // What this object writes to, for the items it creates in turn.
    std::shared_ptr<IDLogInterface> GetSharedLog() const { return m_log.GetLogInterface(); }

private:
    mutable CIDLogInterfaceWrapper m_log;
};

// The first 100 bytes as "01,ab,ff", then "|Truncated|" when there were more.
std::string FormatHexDump(const unsigned char* data, std::size_t size);
std::string FormatHexDump(const std::vector<unsigned char>& bytes);
std::string FormatHexDump(const counting_ptr<std::vector<unsigned char>>& bytes);

// The name of the phone resource in byte 3 of a message, from the string table of
// "vx_utility_lib.dll" (loaded as data only); empty when the library, the string or the byte is
// missing.
std::string LoadUtilityLibrary(const unsigned char* data, std::size_t size);
std::string LoadUtilityLibrary(const std::vector<unsigned char>& bytes);
std::string LoadUtilityLibrary(const counting_ptr<std::vector<unsigned char>>& bytes);
