/*
 * Stores the values of scanned WLAN networks and keeps the networks in collections that COM
 * clients read. A scan calls AddNetwork or AddUserNetwork to append an empty network, fetches the
 * new object by its 1-based position with NetworkAt or UserNetworkAt, and fills it through the
 * setters; clients then use the getters. Each list exists twice, as COM references that own the
 * objects and as plain pointers that reach the setters, and the two must change together.
 * m_userNetworkAdded decides which kind of list Clear empties.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlannetwork.h"

#include <cwctype>
#include <new>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlannetworkcodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanvalueaccessors.h"

using namespace vx::wlan;

namespace {
constexpr char kTagCreateNetwork[] = "feature_wlan\\wlannetworks(98) : Warning: ";
constexpr char kTagCreateUserNetwork[] = "feature_wlan\\wlannetworks(121) : Warning: ";

constexpr unsigned int kBssIdLength = 12;
constexpr long kLastNetworkChannel = 199;

// Hands the caller its own copy, to be freed with SysFreeString, so the stored text can change
// later. An unset text gives null with S_OK, or a newly allocated BSTR when `emptyWhenUnset` is
// true.
HRESULT CopyText(const char* traceName, IDLogInterface* log, BSTR stored, bool emptyWhenUnset, BSTR* out)
{
    CTraceScope trace(traceName, log);
    if (!out)
        return FormatError(kErrNullPointer);
    *out = nullptr;
    if (!stored && !emptyWhenUnset)
        return S_OK;
    // The length comes from SysStringLen, not from a search for a terminator, so embedded zero
    // characters survive the copy.
    BSTR copy = stored ? SysAllocStringLen(stored, SysStringLen(stored)) : SysAllocString(L"");
    if (!copy)
        return FormatError(E_OUTOFMEMORY);
    *out = copy;
    return S_OK;
}

// Accepts 0 or 1; another value returns the caller's `rejected` code and leaves `*stored` as it
// was.
HRESULT PutChoice(const char* traceName, IDLogInterface* log, long value, HRESULT rejected, long* stored)
{
    CTraceScope trace(traceName, log);
    if (value != 0 && value != 1)
        return FormatError(rejected);
    *stored = value;
    return S_OK;
}

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

CWlanNetwork* ObjectAt(const std::vector<CWlanNetwork*>& objects, long position)
{
    // The lower bound is tested first, so the cast to unsigned does not see a negative value. With
    // three objects, positions 1 to 3 map to indexes 0 to 2, while 0 and 4 give null.
    if (position < 1 || static_cast<unsigned long>(position) > objects.size())
        return nullptr;
    return objects[static_cast<size_t>(position) - 1];
}
}  // namespace

STDMETHODIMP CWlanNetwork::get_BssId(BSTR* value)
{
    // Null with S_OK until a BSSID has been stored; get_SsId does not report success with null.
    return CopyText("CWlanNetwork::get_BssId", GetLog(), m_bssId, false, value);
}
STDMETHODIMP CWlanNetwork::get_SsId(BSTR* value)
{
    return CopyText("CWlanNetwork::get_SsId", GetLog(), m_ssId, true, value);
}
STDMETHODIMP CWlanNetwork::get_Channel(long* value)
{
    return GetTracedValue("CWlanNetwork::get_Channel", GetLog(), m_channel, value);
}
STDMETHODIMP CWlanNetwork::get_BasicDataRates(long* value)
{
    return GetTracedValue("CWlanNetwork::get_BasicDataRates", GetLog(), m_basicDataRates, value);
}
STDMETHODIMP CWlanNetwork::get_SupportedDataRates(long* value)
{
    return GetTracedValue("CWlanNetwork::get_SupportedDataRates", GetLog(), m_supportedDataRates, value);
}
STDMETHODIMP CWlanNetwork::get_SignalLevel(long* value)
{
    return GetTracedValue("CWlanNetwork::get_SignalLevel", GetLog(), m_signalLevel, value);
}
STDMETHODIMP CWlanNetwork::get_PrivacyMode(long* value)
{
    return GetTracedValue("CWlanNetwork::get_PrivacyMode", GetLog(), m_privacyMode, value);
}
STDMETHODIMP CWlanNetwork::get_OperatingMode(long* value)
{
    return GetTracedValue("CWlanNetwork::get_OperatingMode", GetLog(), m_operatingMode, value);
}
STDMETHODIMP CWlanNetwork::get_SignalQuality(long* value)
{
    return GetTracedValue("CWlanNetwork::get_SignalQuality", GetLog(), m_signalQuality, value);
}
STDMETHODIMP CWlanNetwork::get_SecurityMode(long* value)
{
    return GetTracedValue("CWlanNetwork::get_SecurityMode", GetLog(), m_securityMode, value);
}
STDMETHODIMP CWlanNetwork::get_SignalLevelPercentage(long* value)
{
    return GetTracedValue("CWlanNetwork::get_SignalLevelPercentage", GetLog(), m_signalLevelPercentage, value);
}

HRESULT CWlanNetwork::put_BssId(BSTR value)
{
    CTraceScope trace("CWlanNetwork::put_BssId", GetLog());
    ATL::CComBSTR owned;
    // Ownership is taken before the checks, so the early returns free the argument.
    owned.Attach(value);
    if (!value || SysStringLen(value) != kBssIdLength)
        return FormatError(kErrBssId);
    for (unsigned int i = 0; i < kBssIdLength; ++i) {
        if (!IsHexDigit(value[i]))
            return FormatError(kErrBssId);
        // The characters may be changed in place because the BSTR already belongs to this method;
        // "001a2b3c4d5e" is stored as "001A2B3C4D5E".
        value[i] = static_cast<wchar_t>(std::towupper(value[i]));
    }
    // Detach passes the string on without a copy, and m_bssId frees the text it held before.
    m_bssId.Attach(owned.Detach());
    return S_OK;
}

// Unlike put_BssId, this leaves length, digits and case as they come, so the caller must supply
// the form that clients are to read.
HRESULT CWlanNetwork::putUserBssId(BSTR value)
{
    CTraceScope trace("CWlanNetwork::putUserBssId", GetLog());
    ATL::CComBSTR owned;
    owned.Attach(value);
    if (!value)
        return FormatError(kErrBssId);
    m_bssId.Attach(owned.Detach());
    return S_OK;
}

HRESULT CWlanNetwork::put_SsId(BSTR value)
{
    CTraceScope trace("CWlanNetwork::put_SsId", GetLog());
    ATL::CComBSTR owned;
    owned.Attach(value);
    if (!value)
        return FormatError(kErrSsIdEmpty);
    // The limit counts UTF-16 characters, not bytes: 32 pass and 33 are refused. An empty but
    // non-null string is accepted.
    if (SysStringLen(value) > kMaxSsIdLength)
        return FormatError(kErrSsIdLength);
    m_ssId.Attach(owned.Detach());
    return S_OK;
}

HRESULT CWlanNetwork::put_Channel(long value)
{
    CTraceScope trace("CWlanNetwork::put_Channel", GetLog());
    // This is the wider of the two ranges the scans use; where 1 to 14 applies, they test it
    // before they call this.
    if (value < 0 || value > kLastNetworkChannel)
        return FormatError(kErrChannel);
    m_channel = value;
    return S_OK;
}
HRESULT CWlanNetwork::put_BasicDataRates(long value)
{
    return PutTracedValue("CWlanNetwork::put_BasicDataRates", GetLog(), value, &m_basicDataRates);
}
HRESULT CWlanNetwork::put_SupportedDataRates(long value)
{
    return PutTracedValue("CWlanNetwork::put_SupportedDataRates", GetLog(), value, &m_supportedDataRates);
}
HRESULT CWlanNetwork::put_SignalLevel(long value)
{
    return PutTracedValue("CWlanNetwork::put_SignalLevel", GetLog(), value, &m_signalLevel);
}
HRESULT CWlanNetwork::put_PrivacyMode(long value)
{
    return PutChoice("CWlanNetwork::put_PrivacyMode", GetLog(), value, kErrPrivacyMode, &m_privacyMode);
}
HRESULT CWlanNetwork::put_OperatingMode(long value)
{
    return PutChoice("CWlanNetwork::put_OperatingMode", GetLog(), value, kErrOperatingMode, &m_operatingMode);
}

STDMETHODIMP CWlanNetworks::AddNetwork()
{
    CTraceScope trace("CWlanNetworks::AddNetwork", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        ATL::CComObject<CWlanNetwork>* network = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanNetwork>::CreateInstance(&network), kTagCreateNetwork);
        // CreateInstance returns an object with a reference count of zero. The CComPtr takes the
        // first reference, and so also deletes the object if a later step throws.
        ATL::CComPtr<IWlanNetwork> item(network);
        network->SetLogInterface(GetSharedLog());
        // Room is made before either list grows. Once the COM list has its entry, the plain
        // push_back needs no memory and cannot throw, so both lists keep the same length and
        // order.
        m_networks.reserve(m_networks.size() + 1);
        NetworkList::m_coll.push_back(item);
        m_networks.push_back(network);
        return S_OK;
    });
}

STDMETHODIMP CWlanNetworks::AddUserNetwork()
{
    CTraceScope trace("CWlanNetworks::AddUserNetwork", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        ATL::CComObject<CWlanNetwork>* network = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanNetwork>::CreateInstance(&network), kTagCreateUserNetwork);
        // The object is of the same class that AddNetwork creates; the list it goes into decides
        // which interface clients see.
        ATL::CComPtr<IWlanUserNetwork> item(network);
        network->SetLogInterface(GetSharedLog());
        m_userNetworks.reserve(m_userNetworks.size() + 1);
        UserNetworkList::m_coll.push_back(item);
        m_userNetworks.push_back(network);
        // Makes the next Clear work on the user-network list.
        m_userNetworkAdded = true;
        return S_OK;
    });
}

STDMETHODIMP CWlanNetworks::Clear()
{
    CTraceScope trace("CWlanNetworks::Clear", GetLog());
    // One call empties one kind of list. If both hold entries, the first Clear removes the user
    // networks and a second one the others, because the flag is reset below.
    if (m_userNetworkAdded) {
        // The plain pointers go first, so none of them outlasts the reference that keeps its
        // object alive.
        m_userNetworks.clear();
        UserNetworkList::m_coll.clear();
    } else {
        m_networks.clear();
        NetworkList::m_coll.clear();
    }
    m_userNetworkAdded = false;
    return S_OK;
}

CWlanNetwork* CWlanNetworks::NetworkAt(long position) const
{
    return ObjectAt(m_networks, position);
}

CWlanNetwork* CWlanNetworks::UserNetworkAt(long position) const
{
    return ObjectAt(m_userNetworks, position);
}
