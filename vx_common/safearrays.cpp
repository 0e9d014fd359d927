/*
 * Copies elements between one-dimensional SAFEARRAYs and vectors, so that callers never hold a
 * locked array. Both readers check the shape and element type first, lock the data, build a local
 * vector and swap it into the output as the last step, which leaves the caller's vector untouched
 * on every failure. The writer creates the array, fills it under the same lock guard and hands it
 * over unlocked.
 */
#include "vx_common/safearrays.h"

#include <new>

namespace vx {
namespace {

// Unlocks the array's data on every path.
class CArrayAccess {
public:
    // The lock is taken while the members are initialised, so Result must be checked before Data
    // is used.
    explicit CArrayAccess(SAFEARRAY* array) : m_array(array), m_hr(SafeArrayAccessData(array, &m_data)) {}
    ~CArrayAccess()
    {
        // Only a successful lock is undone. After a failed one the destructor leaves the array
        // alone, so MakeLongArray may destroy it while the guard still exists.
        if (SUCCEEDED(m_hr))
            SafeArrayUnaccessData(m_array);
    }
    CArrayAccess(const CArrayAccess&) = delete;
    CArrayAccess& operator=(const CArrayAccess&) = delete;
    HRESULT Result() const { return m_hr; }
    void* Data() const { return m_data; }

private:
    SAFEARRAY* m_array;
    // Must stay declared before m_hr. Members are initialised in declaration order, and the null
    // set here would otherwise wipe the pointer that SafeArrayAccessData has just stored.
    void* m_data = nullptr;
    HRESULT m_hr;
};

}  // namespace

HRESULT ReadLongArray(SAFEARRAY* array, std::vector<long>& values) noexcept
{
    if (!array || SafeArrayGetDim(array) != 1)
        return E_INVALIDARG;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type)) || (type != VT_I4 && type != VT_VARIANT))
        return E_INVALIDARG;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return E_INVALIDARG;
    try {
        std::vector<long> read;
        // An empty array has an upper bound one below its lower bound, such as 0 and -1. It is
        // never locked and gives an empty vector with S_OK.
        if (upper >= lower) {
            CArrayAccess access(array);
            if (FAILED(access.Result()))
                return E_INVALIDARG;
            // The subtraction is done in 64 bits because the bounds may lie far apart on both
            // sides of zero. Bounds -2 and 3 give 6 elements.
            const size_t count = static_cast<size_t>(static_cast<LONGLONG>(upper) - lower + 1);
            read.reserve(count);
            if (type == VT_I4) {
                const LONG* elements = static_cast<const LONG*>(access.Data());
                read.assign(elements, elements + count);
            } else {
                const VARIANT* elements = static_cast<const VARIANT*>(access.Data());
                for (size_t i = 0; i < count; ++i) {
                    VARIANT converted;
                    VariantInit(&converted);
                    // A VT_I4 result owns no memory, so `converted` needs no VariantClear. The
                    // early return still unlocks the array through `access`.
                    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&elements[i]), 0, VT_I4)))
                        return E_INVALIDARG;
                    read.push_back(converted.lVal);
                }
            }
        }
        values.swap(read);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MakeLongArray(const std::vector<long>& values, SAFEARRAY** array) noexcept
{
    if (!array)
        return E_POINTER;
    SAFEARRAY* created = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    if (!created)
        return E_OUTOFMEMORY;
    // For no values the new array is returned as it is, with bounds 0 and -1, which ReadLongArray
    // reads back as an empty vector.
    if (!values.empty()) {
        CArrayAccess access(created);
        if (FAILED(access.Result())) {
            SafeArrayDestroy(created);
            return E_OUTOFMEMORY;
        }
        LONG* elements = static_cast<LONG*>(access.Data());
        for (size_t i = 0; i < values.size(); ++i)
            elements[i] = values[i];
    }
    *array = created;
    return S_OK;
}

HRESULT ReadIndicationBytes(const VARIANT& message, std::vector<unsigned char>& bytes) noexcept
{
    if (message.vt == VT_EMPTY)
        return kErrIndicationEmpty;
    // Masking both flags and comparing with VT_ARRAY alone also refuses arrays passed by
    // reference: 0x2011 (array of VT_UI1) passes, while 0x6011 leaves 0x6000 and fails.
    if ((message.vt & (VT_ARRAY | VT_BYREF)) != VT_ARRAY || !message.parray)
        return kErrIndicationNotArray;
    const VARTYPE elementType = static_cast<VARTYPE>(message.vt & VT_TYPEMASK);
    if (elementType != VT_UI1 && elementType != VT_VARIANT)
        return kErrIndicationElementType;
    SAFEARRAY* array = message.parray;
    if (SafeArrayGetDim(array) != 1)
        return kErrIndicationDimensions;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return kErrIndicationNotArray;
    try {
        std::vector<unsigned char> read;
        if (upper >= lower) {
            CArrayAccess access(array);
            if (FAILED(access.Result()))
                return kErrIndicationNotArray;
            const size_t count = static_cast<size_t>(static_cast<LONGLONG>(upper) - lower + 1);
            if (elementType == VT_UI1) {
                const unsigned char* elements = static_cast<const unsigned char*>(access.Data());
                read.assign(elements, elements + count);
            } else {
                read.reserve(count);
                const VARIANT* elements = static_cast<const VARIANT*>(access.Data());
                for (size_t i = 0; i < count; ++i) {
                    // Unlike ReadLongArray, nothing is converted here: a VT_I4 element holding 5
                    // is refused although it would fit into a byte.
                    if (elements[i].vt != VT_UI1)
                        return kErrIndicationElementType;
                    read.push_back(elements[i].bVal);
                }
            }
        }
        bytes.swap(read);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace vx
