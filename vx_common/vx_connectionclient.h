// The part of every feature class that holds the host's connection to the phone, listens to its
// _IConnectionEvents and owns the feature's default stream.
//
// Locks guard fields, never calls out. Calls on one object are not serialised, and events and
// indications arrive on the host's and the station library's threads, so every framework part
// (this client, the security-check, product-detection and indication clients, the log) follows
// one rule: take what you need under the part's own small lock, leave it, then call the host, the
// station library, a connection point, a callback, or Release on what was replaced. No part takes
// the COM object's own critical section (connection points use it). A value made on first use by
// such a call goes through vx::COnceSlot; a sink or callback reaches its owner through an
// ATL::CCallGate that the owner closes before it goes.
//
// The default stream is handed out as a counted reference: a method holds it for its whole call,
// so a connection-initialised event on the host's thread drops the client's reference without
// freeing a stream that is still in use. Two first calls at once create one stream between them.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/onceslot.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace connection {
constexpr HRESULT kNoStreamSource = static_cast<HRESULT>(0x840E0006);
constexpr DWORD kDefaultReceiveBufferSize = 1024;
constexpr long kStreamFlag = 1;

constexpr char kTagNoStreamSource[] = "vx_common\\vx_connectionclient.h(199) : Warning: ";
constexpr char kTagStreamSource[] = "vx_common\\vx_connectionclient.h(202) : Warning: ";
constexpr char kTagConnectionService[] = "vx_common\\vx_connectionclient.h(212) : Warning: ";
constexpr char kTagConnection[] = "vx_common\\vx_connectionclient.h(214) : Warning: ";

// Dispids of _IConnectionEvents.
constexpr DISPID kEvent2 = 2;
constexpr DISPID kConnectionInitialized = 3;
constexpr DISPID kEvent4 = 4;

// "CConnectionClientImpl<class CWlanTx>::InitDefaultStream"
inline std::string TraceName(const char* className, const char* method)
{
    return std::string("CConnectionClientImpl<") + className + ">::" + method;
}
}  // namespace connection
}  // namespace vx

template <class T>
class CConnectionClientImpl;

// The _IConnectionEvents sink on the host connection. The sink object is the layer's dispinterface
// sink, which never keeps the feature alive; Close detaches it for good (at final release), so an
// event that the host fires late reaches nothing.
template <class T>
class CConnectionEvents {
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    explicit CConnectionEvents(CConnectionClientImpl<T>* client)
        : m_client(client),
          m_sink(new Sink(this, DIID__IConnectionEvents,
                          {ATL::SinkEntry<&CConnectionEvents::OnConnectionEvent2>(vx::connection::kEvent2),
                           ATL::SinkEntry<&CConnectionEvents::OnConnectionInitialized>(
                               vx::connection::kConnectionInitialized),
                           ATL::SinkEntry<&CConnectionEvents::OnConnectionEvent4>(vx::connection::kEvent4)}))
    {
    }
    CConnectionEvents(const CConnectionEvents&) = delete;
    CConnectionEvents& operator=(const CConnectionEvents&) = delete;

    HRESULT Advise(IUnknown* connection) { return m_sink ? m_sink->Advise(connection) : E_UNEXPECTED; }
    HRESULT Unadvise(IUnknown* connection) { return m_sink ? m_sink->Unadvise(connection) : E_UNEXPECTED; }
    DWORD Cookie() const { return m_sink ? m_sink->Cookie() : kNotAdvised; }
    bool IsAdvised() const { return m_sink && m_sink->IsAdvised(); }
    // Waits for an event in progress, then drops the sink.
    void Close() { m_sink.reset(); }

private:
    using Sink = ATL::CDispEventSink<CConnectionEvents>;

    void OnConnectionEvent2() { m_client->OnConnectionEvent2(); }
    void OnConnectionInitialized() { m_client->OnConnectionInitialized(); }
    void OnConnectionEvent4() { m_client->OnConnectionEvent4(); }

    CConnectionClientImpl<T>* m_client;
    std::unique_ptr<Sink> m_sink;
};

template <class T>
class CConnectionClientImpl {
public:
    using Stream = Ozm::Communication::CStream;

    explicit CConnectionClientImpl(const wchar_t* streamName = VxClassName<T>::wide)
        : m_events(this), m_streamName(streamName ? streamName : L"")
    {
    }

    // The stream should be gone already (ReleaseAllStreams at final release); one left over is
    // released here rather than leaked.
    virtual ~CConnectionClientImpl()
    {
        m_events.Close();
        m_defaultStream.Take().reset();
        m_connection.Take().Release();
    }

    // Hooks; the defaults do nothing.
    virtual void OnStreamSource(IUnknown* streamSource) { (void)streamSource; }
    virtual void OnStreamsReleased() {}
    virtual void OnConnectionEvent2() {}
    virtual void OnConnectionEvent4() {}

    CConnectionClientImpl(const CConnectionClientImpl&) = delete;
    CConnectionClientImpl& operator=(const CConnectionClientImpl&) = delete;

    // The log of the streams and the client's records.
    void SetConnectionLog(std::shared_ptr<IDLogInterface> log) { m_log = std::move(log); }
    IDLogInterface* GetConnectionLog() const { return m_log.get(); }
    const std::wstring& GetStreamName() const { return m_streamName; }

    // The host connection, asked for once per object and advised with the events sink. The sink
    // is advised after the connection is in place, so an event the host fires into this object
    // while it advises finds the connection.
    ATL::CComPtr<IUnknown> GetConnection()
    {
        bool made = false;
        ATL::CComPtr<IUnknown> connection = m_connection.Get([this] { return FetchConnection(); }, &made);
        if (made)
            m_events.Advise(connection);  // a connection that does not fire events still serves
        return connection;
    }

    // The connection's stream source, with a reference for the caller.
    ATL::CComPtr<IUnknown> GetStreamSource()
    {
        ATL::CComPtr<IUnknown> connection = GetConnection();
        ATL::CComQIPtr<IStreamSource> streamSources(connection);
        if (!streamSources) {
            ReportFrameworkError(m_log.get(), vx::connection::kNoStreamSource);
            throw Ozm::CQueryInterfaceException(vx::connection::kTagNoStreamSource, __uuidof(IStreamSource),
                                                vx::connection::kNoStreamSource);
        }
        ATL::CComPtr<IUnknown> source;
        Ozm::ThrowIfFailed(streamSources->GetStreamSource(&source), vx::connection::kTagStreamSource, m_log.get());
        Ozm::ThrowIfNoInterface(source, IID_IUnknown, vx::connection::kTagStreamSource);
        return source;
    }

    // Creates the default stream unless there is one. A failure leaves none.
    void InitDefaultStream() { GetDefaultStream(); }

    // The default stream, created on first use; hold it for the whole operation.
    std::shared_ptr<Stream> GetDefaultStream()
    {
        return m_defaultStream.Get([this] { return CreateDefaultStream(); });
    }

    void ReleaseDefaultStream()
    {
        // Freed here, outside every lock, or by the last call still holding it.
        m_defaultStream.Take().reset();
        OnStreamsReleased();
    }

    // dispid 3: the host has initialised the connection anew; the next operation opens a new
    // default stream.
    void OnConnectionInitialized()
    {
        CTraceScope trace(TraceName("OnConnectionInitialized"), m_log.get());
        try {
            ReleaseDefaultStream();
            if (m_closed)
                return;
            ATL::CComPtr<IUnknown> source = GetStreamSource();
            OnStreamSource(source);
        } catch (const std::exception& e) {
            Ozm::HResultFromException(m_log.get(), e);
        } catch (...) {
            Ozm::ReportUnexpectedError(m_log.get());
        }
    }

    // Final release: the stream, then the connection and its events.
    void ReleaseAllStreams()
    {
        CTraceScope trace(TraceName("ReleaseAllStreams"), m_log.get());
        m_closed = true;
        ATL::CComPtr<IUnknown> connection = m_connection.Take();
        m_defaultStream.Take().reset();
        OnStreamsReleased();
        if (connection)
            m_events.Unadvise(connection);
        m_events.Close();
        connection.Release();
    }

private:
    T* Owner() { return static_cast<T*>(this); }

    std::string TraceName(const char* method) const { return vx::connection::TraceName(ClassTypeName<T>(), method); }

    ATL::CComPtr<IUnknown> FetchConnection()
    {
        ISubsystemAccess* access = Owner()->GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_Connection, &service),
                           vx::connection::kTagConnectionService, m_log.get());
        ATL::CComQIPtr<IVxConnectionSubsystem> connections(service);
        Ozm::ThrowIfNoInterface(connections, __uuidof(IVxConnectionSubsystem), vx::connection::kTagConnectionService);
        ATL::CComPtr<IUnknown> connection;
        Ozm::ThrowIfFailed(connections->GetConnection(&connection), vx::connection::kTagConnection, m_log.get());
        Ozm::ThrowIfNoInterface(connection, IID_IUnknown, vx::connection::kTagConnection);
        return connection;
    }

    std::shared_ptr<Stream> CreateDefaultStream()
    {
        CTraceScope trace(TraceName("InitDefaultStream"), m_log.get());
        ATL::CComPtr<IUnknown> source = GetStreamSource();
        return std::make_shared<Stream>(source, m_streamName.c_str(), vx::connection::kDefaultReceiveBufferSize, m_log,
                                        vx::connection::kStreamFlag);
    }

    CConnectionEvents<T> m_events;
    vx::COnceSlot<std::shared_ptr<Stream>> m_defaultStream;
    std::wstring m_streamName;
    vx::COnceSlot<ATL::CComPtr<IUnknown>> m_connection;
    std::shared_ptr<IDLogInterface> m_log;
    std::atomic<bool> m_closed{false};
};
