// The part of every feature class that holds the host's connection to the phone, listens to its
// _IConnectionEvents and owns the feature's default stream.
//
// The default stream is handed out as a counted reference: a method holds it for its whole call,
// so a connection-initialised event on the host's thread drops the client's reference without
// freeing a stream that is still in use. Creation and replacement run under the object's critical
// section, so two first calls create one stream between them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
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
        m_defaultStream.reset();
        m_connection.Release();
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

    // The host connection, asked for once per object and advised with the events sink.
    ATL::CComPtr<IUnknown> GetConnection()
    {
        ATL::CComCritSecLock<T> guard(*Owner());
        if (m_connection)
            return m_connection;

        ISubsystemAccess* access = Owner()->GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_Connection, &service),
                           vx::connection::kTagConnectionService, m_log.get());
        ATL::CComQIPtr<IVxConnectionSubsystem> connections(service);
        Ozm::ThrowIfNoInterface(connections, __uuidof(IVxConnectionSubsystem), vx::connection::kTagConnectionService);
        ATL::CComPtr<IUnknown> connection;
        Ozm::ThrowIfFailed(connections->GetConnection(&connection), vx::connection::kTagConnection, m_log.get());
        Ozm::ThrowIfNoInterface(connection, IID_IUnknown, vx::connection::kTagConnection);

        m_connection = connection;
        m_events.Advise(connection);  // a connection that does not fire events still serves
        return m_connection;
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
    void InitDefaultStream()
    {
        ATL::CComCritSecLock<T> guard(*Owner());
        if (!m_defaultStream)
            CreateDefaultStreamLocked();
    }

    // The default stream, created on first use; hold it for the whole operation.
    std::shared_ptr<Stream> GetDefaultStream()
    {
        ATL::CComCritSecLock<T> guard(*Owner());
        if (!m_defaultStream)
            CreateDefaultStreamLocked();
        return m_defaultStream;
    }

    void ReleaseDefaultStream()
    {
        std::shared_ptr<Stream> released;
        {
            ATL::CComCritSecLock<T> guard(*Owner());
            released.swap(m_defaultStream);
        }
        // Freed outside the lock, or by the last call still holding it.
        released.reset();
        OnStreamsReleased();
    }

    // dispid 3: the host has initialised the connection anew; the next operation opens a new
    // default stream.
    void OnConnectionInitialized()
    {
        CTraceScope trace(TraceName("OnConnectionInitialized"), m_log.get());
        try {
            ReleaseDefaultStream();
            if (IsClosed())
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
        std::shared_ptr<Stream> stream;
        ATL::CComPtr<IUnknown> connection;
        {
            ATL::CComCritSecLock<T> guard(*Owner());
            m_closed = true;
            stream.swap(m_defaultStream);
            connection.Attach(m_connection.Detach());
        }
        stream.reset();
        OnStreamsReleased();
        if (connection)
            m_events.Unadvise(connection);
        m_events.Close();
        connection.Release();
    }

private:
    T* Owner() { return static_cast<T*>(this); }

    bool IsClosed()
    {
        ATL::CComCritSecLock<T> guard(*Owner());
        return m_closed;
    }

    std::string TraceName(const char* method) const { return vx::connection::TraceName(ClassTypeName<T>(), method); }

    void CreateDefaultStreamLocked()
    {
        CTraceScope trace(TraceName("InitDefaultStream"), m_log.get());
        ATL::CComPtr<IUnknown> source = GetStreamSource();
        m_defaultStream = std::make_shared<Stream>(source, m_streamName.c_str(), vx::connection::kDefaultReceiveBufferSize,
                                                   m_log.get(), vx::connection::kStreamFlag);
    }

    CConnectionEvents<T> m_events;
    std::shared_ptr<Stream> m_defaultStream;
    std::wstring m_streamName;
    ATL::CComPtr<IUnknown> m_connection;
    std::shared_ptr<IDLogInterface> m_log;
    bool m_closed = false;
};
