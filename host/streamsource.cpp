/*
 * Builds COM objects that stand in for a connection's stream source, with the chosen kind deciding
 * which interfaces QueryInterface admits. CreateStreamSource constructs the source, lets Init add
 * a connection object for the provider kinds, and passes its one reference to the caller. A source
 * owns its connection object, but a client that took a reference can keep that object alive
 * longer. Both classes count themselves in one process-wide counter, which LiveStreamSourceObjects
 * reads so that tests can detect leaks.
 */
#include "host/streamsource.h"

#include <new>

#include "vx_host.h"

namespace vx {
namespace host {
namespace {

// Objects may be created and released on different threads, so it is changed and read through
// Interlocked calls.
volatile LONG g_liveObjects = 0;

// Reference counting of this file's objects, each counted in g_liveObjects while it lives. Starts
// with the creator's reference.
template <class... Interfaces>
class CLiveObject : public Interfaces... {
public:
    CLiveObject() { InterlockedIncrement(&g_liveObjects); }
    CLiveObject(const CLiveObject&) = delete;
    CLiveObject& operator=(const CLiveObject&) = delete;

    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG count = InterlockedDecrement(&m_references);
        if (count == 0)
            delete this;
        return count;
    }

protected:
    // Virtual, so that delete this in Release destroys the derived object. Protected, so that code
    // outside the hierarchy cannot delete through this class and bypass the count.
    virtual ~CLiveObject() { InterlockedDecrement(&g_liveObjects); }

private:
    // Unlike CHostObject, which starts at 0, a new object here already has an owner. Wrapping it
    // in a smart pointer that adds a reference would leave one too many.
    LONG m_references = 1;
};

// The object a provider hands out for registration with w_rp.dll: only an identity.
class CStreamConnection final : public CLiveObject<IUnknown> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
};

class CStreamSourceObject final : public CLiveObject<IStreamConnectionProvider, IReservedStreamConnection> {
public:
    CStreamSourceObject(StreamSourceKind kind, HRESULT connectionResult)
        : m_kind(kind), m_connectionResult(connectionResult)
    {
    }

    // Must succeed before the source is handed out. It leaves m_connection set for the provider
    // kinds, which GetStreamConnection dereferences, and null for the other kinds.
    bool Init()
    {
        if (!IsProvider())
            return true;
        m_connection = new (std::nothrow) CStreamConnection;
        return m_connection != nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown and IDispatch give the same pointer for every kind, which keeps the COM
        // identity stable. The specific interfaces depend on the kind, and Plain gets neither.
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = Identity();
        else if (iid == IID_IStreamConnectionProvider && IsProvider())
            *object = static_cast<IStreamConnectionProvider*>(this);
        else if (iid == IID_IReservedStreamConnection && IsReserved())
            *object = static_cast<IReservedStreamConnection*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IDispatch: the stream sources are reached by vtable only.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IStreamConnectionProvider
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamConnection(IUnknown** connection) override
    {
        if (!connection)
            return E_POINTER;
        *connection = nullptr;
        if (FAILED(m_connectionResult))
            return m_connectionResult;
        // The source keeps its own reference; this one belongs to the caller. Repeated calls
        // return the same object.
        m_connection->AddRef();
        *connection = m_connection;
        return S_OK;
    }

private:
    ~CStreamSourceObject() override
    {
        // Gives up the creator's reference from Init. The pointer is null for kinds without a
        // connection object or when Init failed.
        if (m_connection)
            m_connection->Release();
    }

    bool IsProvider() const
    {
        return m_kind == StreamSourceKind::Provider || m_kind == StreamSourceKind::ProviderAndReserved;
    }
    bool IsReserved() const
    {
        return m_kind == StreamSourceKind::Reserved || m_kind == StreamSourceKind::ProviderAndReserved;
    }
    IUnknown* Identity() { return static_cast<IStreamConnectionProvider*>(this); }

    StreamSourceKind m_kind;
    HRESULT m_connectionResult;
    IUnknown* m_connection = nullptr;
};

}  // namespace

HRESULT CreateStreamSource(StreamSourceKind kind, IUnknown** source, HRESULT connectionResult)
{
    if (!source)
        return E_POINTER;
    *source = nullptr;
    // The nothrow form turns a failed allocation into an HRESULT instead of letting an exception
    // cross to the caller.
    CStreamSourceObject* object = new (std::nothrow) CStreamSourceObject(kind, connectionResult);
    if (!object)
        return E_OUTOFMEMORY;
    if (!object->Init()) {
        // Drops the count from 1 to 0, which deletes the half-built source and takes it out of the
        // live count.
        object->Release();
        return E_OUTOFMEMORY;
    }
    *source = static_cast<IStreamConnectionProvider*>(object);
    return S_OK;
}

long LiveStreamSourceObjects()
{
    // Exchanging 0 for 0 leaves the value unchanged and returns it atomically. One living Plain
    // source gives 1; one Provider source gives 2, the source and its connection object.
    return InterlockedCompareExchange(&g_liveObjects, 0, 0);
}

}  // namespace host
}  // namespace vx
