/*
 * Implements the property accessors of two COM objects, one holding connection settings and one
 * holding device texts. Numeric settings are plain fields read and written in place, while the
 * connection bytes are copied between a caller's SAFEARRAY and an internal vector, so neither side
 * keeps a pointer into the other's memory. Device texts are stored as ANSI strings and converted
 * to a new BSTR on every read. Accessors that can throw do their work in a body passed to
 * Ozm::MethodBoundary, so helpers such as AnsiToBstr and CSafeArrayAccess report failure by
 * exception.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxconnection.h"

#include <new>

#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxvalueaccess.h"

using vx::wimax::GetValue;
using vx::wimax::kErrNullPointer;
using vx::wimax::kErrOutOfRange;

// __LINE__ expands where VX_TAG is used, so each use carries the line of its own throw site.
#define VX_TAG VX_WIMAX_TAG("wimaxconnection.cpp")

namespace {
// The limits put_Frequency hands to PutInRange; the default of 2500000 set in the header lies
// between them.
constexpr long kFirstFrequency = 2496000;
constexpr long kLastFrequency = 2690000;

// The byte array's elements, locked for the holder's life.
class CSafeArrayAccess {
public:
    explicit CSafeArrayAccess(SAFEARRAY* array) : m_array(array)
    {
        // If this throws, the destructor does not run, which is right because no lock was taken.
        Ozm::ThrowIfFailed(SafeArrayAccessData(m_array, &m_data), VX_TAG);
    }
    // Covers the paths that leave before Release, such as a failed allocation while the bytes are
    // being copied. An unlock error is ignored here because a destructor must not throw.
    ~CSafeArrayAccess()
    {
        if (m_data)
            SafeArrayUnaccessData(m_array);
    }
    CSafeArrayAccess(const CSafeArrayAccess&) = delete;
    CSafeArrayAccess& operator=(const CSafeArrayAccess&) = delete;

    const unsigned char* Bytes() const { return static_cast<const unsigned char*>(m_data); }
    // Ends the lock early so that a failing unlock can still be thrown. m_data is cleared first,
    // so the destructor does not unlock a second time, and a repeated call does nothing.
    void Release()
    {
        void* data = m_data;
        m_data = nullptr;
        if (data)
            Ozm::ThrowIfFailed(SafeArrayUnaccessData(m_array), VX_TAG);
    }

private:
    SAFEARRAY* m_array;
    void* m_data = nullptr;
};
}  // namespace

namespace vx {
namespace wimax {
// Converts in two passes: the first call only measures, the second fills the allocated string. The
// explicit source size means that no terminator is counted, and SysAllocStringLen adds its own.
// Empty text measures as 0 and gives a zero-length BSTR, not a null one. The caller owns the
// result.
BSTR AnsiToBstr(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length > 0 ? length : 0));
    if (!result)
        throw std::bad_alloc();
    if (length > 0)
        MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), result, length);
    return result;
}
}  // namespace wimax
}  // namespace vx

STDMETHODIMP CWiMaxConnectionParameters::get_NapId(long* value)
{
    return GetValue(GetLog(), "CWiMaxConnectionParameters::get_NapId", m_napId, value, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::put_NapId(long value)
{
    CTraceScope trace("CWiMaxConnectionParameters::put_NapId", GetLog());
    m_napId = value;
    return S_OK;
}

STDMETHODIMP CWiMaxConnectionParameters::get_NapIdMask(long* value)
{
    return GetValue(GetLog(), "CWiMaxConnectionParameters::get_NapIdMask", m_napIdMask, value, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::put_NapIdMask(long value)
{
    m_napIdMask = value;
    return S_OK;
}

STDMETHODIMP CWiMaxConnectionParameters::get_Frequency(long* value)
{
    return GetValue(GetLog(), "CWiMaxConnectionParameters::get_Frequency", m_frequency, value, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::put_Frequency(long value)
{
    // The field's address goes to the helper together with the limits, so the range rule and the
    // store stay in one place. The other numeric setters store any value as given.
    return vx::wimax::PutInRange(GetLog(), "CWiMaxConnectionParameters::put_Frequency", value, kFirstFrequency,
                                 kLastFrequency, &m_frequency, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::get_Bandwidth(long* value)
{
    return GetValue(GetLog(), "CWiMaxConnectionParameters::get_Bandwidth", m_bandwidth, value, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::put_Bandwidth(long value)
{
    m_bandwidth = value;
    return S_OK;
}

// Hands out a new byte array that the caller must destroy. With no data stored the array is valid
// but has no elements.
STDMETHODIMP CWiMaxConnectionParameters::get_ConnectionData(SAFEARRAY** data)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(data != nullptr, kErrNullPointer, VX_TAG);
        *data = nullptr;
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(m_connectionData.size()));
        if (!array)
            throw std::bad_alloc();
        if (!m_connectionData.empty()) {
            void* bytes = nullptr;
            const HRESULT hr = SafeArrayAccessData(array, &bytes);
            if (FAILED(hr)) {
                // The array is still owned here and the throw below would leak it.
                SafeArrayDestroy(array);
                Ozm::ThrowIfFailed(hr, VX_TAG);
            }
            // Copying bytes cannot throw, so the lock needs no holder here.
            std::copy(m_connectionData.begin(), m_connectionData.end(), static_cast<unsigned char*>(bytes));
            SafeArrayUnaccessData(array);
        }
        *data = array;
        return S_OK;
    });
}

// Replaces the stored bytes with a copy of the caller's array, which is only read and stays the
// caller's. An array without elements clears the data; any failure before the swap keeps the old
// bytes.
STDMETHODIMP CWiMaxConnectionParameters::put_ConnectionData(SAFEARRAY** data)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(data != nullptr, kErrNullPointer, VX_TAG);
        SAFEARRAY* array = *data;
        VARTYPE type = VT_EMPTY;
        // The null test must come first, as the later calls look into the array. The type test
        // matters because the elements are read as single bytes further down.
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_UI1)
            return FormatError(E_INVALIDARG, "the connection data must be a one-dimensional array of bytes");
        LONG lower = 0, upper = -1;
        Ozm::ThrowIfFailed(SafeArrayGetLBound(array, 1, &lower), VX_TAG);
        Ozm::ThrowIfFailed(SafeArrayGetUBound(array, 1, &upper), VX_TAG);
        // Lower bounds other than 0 are accepted: bounds 1 to 255 give 255 bytes and pass, 0 to
        // 255 give 256 and are refused, 0 to -1 give 0. The wider type keeps the subtraction from
        // overflowing with extreme bounds.
        const long long count = static_cast<long long>(upper) - lower + 1;
        Ozm::ThrowHrIfFalse(count <= static_cast<long long>(kMaxConnectionData), kErrOutOfRange, VX_TAG);
        std::vector<unsigned char> bytes;
        if (count > 0) {
            CSafeArrayAccess access(array);
            bytes.assign(access.Bytes(), access.Bytes() + count);
            // Unlocks before the swap, so a failed unlock also leaves the stored data untouched.
            access.Release();
        }
        m_connectionData.swap(bytes);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxConnectionParameters::get_NspId(long* value)
{
    return GetValue(GetLog(), "CWiMaxConnectionParameters::get_NspId", m_nspId, value, VX_TAG);
}

STDMETHODIMP CWiMaxConnectionParameters::put_NspId(long value)
{
    CTraceScope trace("CWiMaxConnectionParameters::put_NspId", GetLog());
    m_nspId = value;
    return S_OK;
}

// Shared body of the text getters. nullTag comes from the getter, so a null pointer is reported
// with that getter's line instead of this one. The caller frees the returned BSTR.
HRESULT CWiMaxDeviceInfoData::GetText(const std::string& text, BSTR* value, const char* nullTag)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, nullTag);
        *value = vx::wimax::AnsiToBstr(text);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxDeviceInfoData::get_InfoText1(BSTR* value) { return GetText(m_infoText1, value, VX_TAG); }
STDMETHODIMP CWiMaxDeviceInfoData::get_InfoText2(BSTR* value) { return GetText(m_infoText2, value, VX_TAG); }
STDMETHODIMP CWiMaxDeviceInfoData::get_DeviceAddress(BSTR* value) { return GetText(m_deviceAddress, value, VX_TAG); }
STDMETHODIMP CWiMaxDeviceInfoData::get_LockNonce(BSTR* value) { return GetText(m_lockNonce, value, VX_TAG); }
STDMETHODIMP CWiMaxDeviceInfoData::get_NvmVersion(BSTR* value) { return GetText(m_nvmVersion, value, VX_TAG); }
STDMETHODIMP CWiMaxDeviceInfoData::get_InfoText3(BSTR* value) { return GetText(m_infoText3, value, VX_TAG); }
