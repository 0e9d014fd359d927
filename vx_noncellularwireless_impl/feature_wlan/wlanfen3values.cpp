/*
 * Implements the Fen3 value objects as thin COM wrappers around arrays of long. Each property is a
 * row in a constant table holding its trace names, limits and rejection code, and the row's index
 * is also the slot in the object's m_values. Getters and setters are generated by macros and go
 * through GetValue and PutValue, so the range rules live in the tables alone. The two collections
 * build their items from argument lists: they create an item, give it a log, set its values by
 * index and append it last. Table rows, accessor indices, argument arrays and setter tags must
 * therefore keep the same order.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanfen3values.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlongvalue.h"

using namespace vx::wlan;

namespace {
// These codes have the top bit set, so as an HRESULT they are negative and FAILED is true for
// them. Add depends on that when it tests the result of Check.
constexpr HRESULT kErrTxDac = static_cast<HRESULT>(0x84173002);
constexpr HRESULT kErrDacOffset11b = static_cast<HRESULT>(0x84173062);
constexpr HRESULT kErrDacOffset11g = static_cast<HRESULT>(0x84173063);
constexpr HRESULT kErrHighPowerDetectorOffset = static_cast<HRESULT>(0x84173064);
constexpr HRESULT kErrLowPowerDetectorOffset = static_cast<HRESULT>(0x84173065);
constexpr HRESULT kErrRangeHighPower = static_cast<HRESULT>(0x84173066);
constexpr HRESULT kErrRangeLowPower = static_cast<HRESULT>(0x84173067);
constexpr HRESULT kErrCalibratedPower = static_cast<HRESULT>(0x84173068);
constexpr HRESULT kErrPaConfigurationValue = static_cast<HRESULT>(0x84173069);
constexpr HRESULT kErrPowerDetectorRange = static_cast<HRESULT>(0x84173075);
constexpr HRESULT kErrPowerDetectorLow = static_cast<HRESULT>(0x84173076);
constexpr HRESULT kErrPowerDetectorHigh = static_cast<HRESULT>(0x84173077);

// Shared by the getters of all four value classes; the property is told apart by the getName
// passed along with it.
constexpr char kTagNull[] = "feature_wlan\\wlanfen3values(88) : Warning: ";
constexpr char kTagCreateCalibrationResult[] = "feature_wlan\\wlanfen3pacalibrationresults(217) : Warning: ";
// One per setter, in argument order.
const char* const kTagSetCalibrationResult[] = {
    "feature_wlan\\wlanfen3pacalibrationresults(220) : Warning: ",
    "feature_wlan\\wlanfen3pacalibrationresults(221) : Warning: ",
    "feature_wlan\\wlanfen3pacalibrationresults(222) : Warning: ",
    "feature_wlan\\wlanfen3pacalibrationresults(223) : Warning: ",
    "feature_wlan\\wlanfen3pacalibrationresults(224) : Warning: ",
};
constexpr char kTagCreatePowerRange[] = "feature_wlan\\wlanfen3txtuningpowerrangeresults(209) : Warning: ";
// Indexed in step with kPowerRange: the entry at i is the location given when Set(i) fails in
// AddPowerRange.
const char* const kTagSetPowerRange[] = {
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(212) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(213) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(214) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(215) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(216) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(217) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(218) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(219) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(220) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(221) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(222) : Warning: ",
    "feature_wlan\\wlanfen3txtuningpowerrangeresults(223) : Warning: ",
};

// One long property: its trace names and what its setter admits (rejections return their code).
struct Property {
    // Both names are string literals, so the pointers stay valid for the life of the module.
    const char* getName;
    const char* putName;
    // Both limits are themselves admitted; with 0 to 9, the values 0 and 9 pass and 10 gets the
    // row's code.
    LongRange range;
};

// Builds one row, with the trace names joined at compile time: TxDac of the detector control
// yields "CWlanFen3PowerDetectorControl::get_TxDac" and the matching "put_TxDac". The names are
// stringized, so renaming a class or property here also changes its trace text.
#define VX_FEN3_PROPERTY(Class, Name, min, max, hr) \
    {#Class "::get_" #Name, #Class "::put_" #Name, {min, max, hr, nullptr}}

const Property kDetectorControl[] = {
    VX_FEN3_PROPERTY(CWlanFen3PowerDetectorControl, TxDac, 0, 255, kErrTxDac),
    VX_FEN3_PROPERTY(CWlanFen3PowerDetectorControl, TxPowerDetectorHigh, 0, 255, kErrPowerDetectorHigh),
    VX_FEN3_PROPERTY(CWlanFen3PowerDetectorControl, TxPowerDetectorLow, 0, 255, kErrPowerDetectorLow),
    VX_FEN3_PROPERTY(CWlanFen3PowerDetectorControl, TxPowerDetectorRange, 0, 9, kErrPowerDetectorRange),
};
// The three values share one rejection code, so the code alone does not say which was refused; the
// put name does.
const Property kPaConfiguration[] = {
    VX_FEN3_PROPERTY(CWlanFen3PaConfiguration, TxPaConfigurationValue1, 0, 255, kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3PaConfiguration, TxPaConfigurationValue2, 0, 255, kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3PaConfiguration, TxPaConfigurationValue3, 0, 255, kErrPaConfigurationValue),
};
// Rows follow the parameters of Add. The offsets are signed, -128 to 127, unlike the 0 to 255
// values of the other tables. The put names are used although the interface has no put methods,
// because Set goes through PutValue.
const Property kCalibrationResult[] = {
    VX_FEN3_PROPERTY(CWlanFen3PaCalibrationResult, Channel, 1, 14, kErrChannel),
    VX_FEN3_PROPERTY(CWlanFen3PaCalibrationResult, TxDacOffset11b, -128, 127, kErrDacOffset11b),
    VX_FEN3_PROPERTY(CWlanFen3PaCalibrationResult, TxDacOffset11g, -128, 127, kErrDacOffset11g),
    VX_FEN3_PROPERTY(CWlanFen3PaCalibrationResult, TxHighPowerDetectorOffset, -128, 127, kErrHighPowerDetectorOffset),
    VX_FEN3_PROPERTY(CWlanFen3PaCalibrationResult, TxLowPowerDetectorOffset, -128, 127, kErrLowPowerDetectorOffset),
};
// Rows follow the parameters of AddPowerRange. A Ch14 row has the same limits and code as its
// plain counterpart, so a refused RangeHighPowerCh14 returns the code of RangeHighPower.
const Property kPowerRange[] = {
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, RangeHighPower, 0, 255, kErrRangeHighPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, RangeLowPower, 0, 255, kErrRangeLowPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, RangeHighPowerCh14, 0, 255, kErrRangeHighPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, RangeLowPowerCh14, 0, 255, kErrRangeLowPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, CalibratedPower, 0, 19, kErrCalibratedPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue1, 0, 255, kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue2, 0, 255, kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue3, 0, 255, kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, CalibratedPowerCh14, 0, 19, kErrCalibratedPower),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue1Ch14, 0, 255,
                     kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue2Ch14, 0, 255,
                     kErrPaConfigurationValue),
    VX_FEN3_PROPERTY(CWlanFen3TxTuningPowerRangeResult, TxPaConfigurationValue3Ch14, 0, 255,
                     kErrPaConfigurationValue),
};
#undef VX_FEN3_PROPERTY

// A template because the value classes are unrelated types; the object is needed only for its log.
// The values array is passed in by the member function, since m_values is private to each class.
// The index must be valid for both the table and the array.
template <class Object>
HRESULT GetValue(const Object& object, const Property* table, const long* values, int which, long* out)
{
    return GetLongValue(object.GetLog(), table[which].getName, kTagNull, values[which], out);
}

// The one path by which a value reaches m_values, both for the public put methods and for the
// items' own Set. The slot's address is handed over with the row's range, so the test and the
// store happen in a single call.
template <class Object>
HRESULT PutValue(const Object& object, const Property* table, long* values, int which, long value)
{
    return PutLongValue(object.GetLog(), table[which].putName, table[which].range, value, &values[which]);
}
}  // namespace

// Expands to a member definition, which is what gives it access to the private m_values.
#define VX_FEN3_GET(Class, table, Name, which) \
    STDMETHODIMP Class::get_##Name(long* value) { return GetValue(*this, table, m_values, which, value); }
// Used for the two read-write classes; the item classes get the getter alone and are filled
// through Set.
#define VX_FEN3_GET_PUT(Class, table, Name, which) \
    VX_FEN3_GET(Class, table, Name, which)         \
    STDMETHODIMP Class::put_##Name(long value) { return PutValue(*this, table, m_values, which, value); }

// The last argument is both the table row and the m_values slot. A row inserted in the middle of a
// table shifts the numbers after it, and for the item classes also the argument array, the setter
// tags and kValueCount.
VX_FEN3_GET_PUT(CWlanFen3PowerDetectorControl, kDetectorControl, TxDac, 0)
VX_FEN3_GET_PUT(CWlanFen3PowerDetectorControl, kDetectorControl, TxPowerDetectorHigh, 1)
VX_FEN3_GET_PUT(CWlanFen3PowerDetectorControl, kDetectorControl, TxPowerDetectorLow, 2)
VX_FEN3_GET_PUT(CWlanFen3PowerDetectorControl, kDetectorControl, TxPowerDetectorRange, 3)

VX_FEN3_GET_PUT(CWlanFen3PaConfiguration, kPaConfiguration, TxPaConfigurationValue1, 0)
VX_FEN3_GET_PUT(CWlanFen3PaConfiguration, kPaConfiguration, TxPaConfigurationValue2, 1)
VX_FEN3_GET_PUT(CWlanFen3PaConfiguration, kPaConfiguration, TxPaConfigurationValue3, 2)

VX_FEN3_GET(CWlanFen3PaCalibrationResult, kCalibrationResult, Channel, 0)
VX_FEN3_GET(CWlanFen3PaCalibrationResult, kCalibrationResult, TxDacOffset11b, 1)
VX_FEN3_GET(CWlanFen3PaCalibrationResult, kCalibrationResult, TxDacOffset11g, 2)
VX_FEN3_GET(CWlanFen3PaCalibrationResult, kCalibrationResult, TxHighPowerDetectorOffset, 3)
VX_FEN3_GET(CWlanFen3PaCalibrationResult, kCalibrationResult, TxLowPowerDetectorOffset, 4)

VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, RangeHighPower, 0)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, RangeLowPower, 1)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, RangeHighPowerCh14, 2)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, RangeLowPowerCh14, 3)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, CalibratedPower, 4)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue1, 5)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue2, 6)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue3, 7)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, CalibratedPowerCh14, 8)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue1Ch14, 9)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue2Ch14, 10)
VX_FEN3_GET(CWlanFen3TxTuningPowerRangeResult, kPowerRange, TxPaConfigurationValue3Ch14, 11)

#undef VX_FEN3_GET
#undef VX_FEN3_GET_PUT

// ---- PA calibration results ----------------------------------------------------------------

HRESULT CWlanFen3PaCalibrationResult::Check(int which, long value)
{
    // Static and free of side effects, so Add can test a value before an item exists. It reads the
    // same row that Set uses, so the two share their limits.
    const LongRange& range = kCalibrationResult[which].range;
    return value >= range.min && value <= range.max ? S_OK : range.hr;
}

// Needs the item's log in place first, because PutValue reads it from the object.
HRESULT CWlanFen3PaCalibrationResult::Set(int which, long value)
{
    return PutValue(*this, kCalibrationResult, m_values, which, value);
}

STDMETHODIMP CWlanFen3PaCalibrationResults::Add(long channel, long txDacOffset11b, long txDacOffset11g,
                                                long txHighPowerDetectorOffset, long txLowPowerDetectorOffset)
{
    CTraceScope trace("CWlanFen3PaCalibrationResults::Add", GetLog());
    // Element i is tested against row i of kCalibrationResult, so this order must match the table.
    const long values[CWlanFen3PaCalibrationResult::kValueCount] = {
        channel, txDacOffset11b, txDacOffset11g, txHighPowerDetectorOffset, txLowPowerDetectorOffset};
    // The first bad value in argument order decides. With channel 15 and txDacOffset11g 128, the
    // loop stops at i = 0 with kErrChannel and the offset is never looked at; with channel 14 it
    // stops at i = 2 with kErrDacOffset11g.
    for (int i = 0; i < CWlanFen3PaCalibrationResult::kValueCount; ++i) {
        const HRESULT hr = CWlanFen3PaCalibrationResult::Check(i, values[i]);
        // Check yields a bare code, so it goes through FormatError here; a rejection from Set
        // already has its text.
        if (FAILED(hr))
            return FormatError(hr);
    }
    // Creation and appending can fail by exception, so they run inside the boundary; the tests
    // above report by return value and do not need it.
    return Ozm::MethodBoundary(GetLog(), [&] {
        ATL::CComObject<CWlanFen3PaCalibrationResult>* item = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanFen3PaCalibrationResult>::CreateInstance(&item),
                           kTagCreateCalibrationResult);
        // CreateInstance returns an object with a reference count of zero. Holding it at once
        // takes the first reference, so a throw from any later step releases the item instead of
        // leaking it.
        ATL::CComPtr<IWlanFen3PaCalibrationResult> held(item);
        item->SetLogInterface(GetSharedLog());
        // Set tests the range again, although these values have already passed the same rows in
        // Check.
        for (int i = 0; i < CWlanFen3PaCalibrationResult::kValueCount; ++i)
            Ozm::ThrowIfFailed(item->Set(i, values[i]), kTagSetCalibrationResult[i]);
        // Appending comes last, so the collection does not show an item whose values are only
        // partly set.
        m_coll.push_back(held);
        return S_OK;
    });
}

STDMETHODIMP CWlanFen3PaCalibrationResults::Clear()
{
    CTraceScope trace("CWlanFen3PaCalibrationResults::Clear", GetLog());
    m_coll.clear();
    return S_OK;
}

// ---- power ranges --------------------------------------------------------------------------

HRESULT CWlanFen3TxTuningPowerRangeResult::FinalConstruct()
{
    // ATL calls FinalConstruct from CreateInstance and passes its failure on, so a range that was
    // created successfully has its calibration collection and m_results is not null.
    HRESULT hr = ATL::CComObject<CWlanFen3PaCalibrationResults>::CreateInstance(&m_results);
    if (FAILED(hr))
        return hr;
    // Takes the first reference to the new collection. The raw m_results owns nothing and stays
    // valid only while the holder keeps the object; it is there because SetLogInterface is called
    // on the class, not through the interface.
    m_resultsHolder = m_results;
    return S_OK;
}

HRESULT CWlanFen3TxTuningPowerRangeResult::Set(int which, long value)
{
    return PutValue(*this, kPowerRange, m_values, which, value);
}

// The calibration collection passes its own log on to the items it adds, so it must receive one
// here along with the range.
void CWlanFen3TxTuningPowerRangeResult::SetLogs(const std::shared_ptr<IDLogInterface>& log)
{
    SetLogInterface(log);
    m_results->SetLogInterface(log);
}

// Hands out the range's own collection, not a copy: calibration results are added to a power range
// through this pointer after AddPowerRange. The assignment from the smart pointer takes no
// reference, hence the explicit AddRef, which the caller must balance with a Release.
STDMETHODIMP CWlanFen3TxTuningPowerRangeResult::get_PaCalibrationResults(IWlanFen3PaCalibrationResults** results)
{
    CTraceScope trace("CWlanFen3TxTuningPowerRangeResult::get_PaCalibrationResults", GetLog());
    if (!results)
        return FormatError(kErrNullPointer);
    *results = m_resultsHolder;
    (*results)->AddRef();
    return S_OK;
}

STDMETHODIMP CWlanFen3TxTuningPowerRangeResults::AddPowerRange(
    long rangeHighPower, long rangeLowPower, long rangeHighPowerCh14, long rangeLowPowerCh14, long calibratedPower,
    long txPaConfigurationValue1, long txPaConfigurationValue2, long txPaConfigurationValue3, long calibratedPowerCh14,
    long txPaConfigurationValue1Ch14, long txPaConfigurationValue2Ch14, long txPaConfigurationValue3Ch14)
{
    CTraceScope trace("CWlanFen3TxTuningPowerRangeResults::AddPowerRange", GetLog());
    // Unlike Add of the calibration results, there is no test beforehand; the item's setters do
    // the range checks, and a rejection leaves by exception.
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Must follow the row order of kPowerRange, in which the four range limits come before the
        // calibrated power and its PA values.
        const long values[CWlanFen3TxTuningPowerRangeResult::kValueCount] = {
            rangeHighPower,          rangeLowPower,           rangeHighPowerCh14,          rangeLowPowerCh14,
            calibratedPower,         txPaConfigurationValue1, txPaConfigurationValue2,     txPaConfigurationValue3,
            calibratedPowerCh14,     txPaConfigurationValue1Ch14, txPaConfigurationValue2Ch14,
            txPaConfigurationValue3Ch14};
        ATL::CComObject<CWlanFen3TxTuningPowerRangeResult>* item = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanFen3TxTuningPowerRangeResult>::CreateInstance(&item),
                           kTagCreatePowerRange);
        // Owns the item from here on, so a rejected value destroys it together with the
        // calibration collection it created.
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> held(item);
        // Comes before the setters, which take the log from the item.
        item->SetLogs(GetSharedLog());
        // A calibratedPower of 20 exceeds its limit of 19 at i = 4: four values are already
        // stored, the fifth throws with kErrCalibratedPower and tag 4, and the append below is not
        // reached.
        for (int i = 0; i < CWlanFen3TxTuningPowerRangeResult::kValueCount; ++i)
            Ozm::ThrowIfFailed(item->Set(i, values[i]), kTagSetPowerRange[i]);
        m_coll.push_back(held);
        return S_OK;
    });
}

// Also succeeds on an empty collection. Dropping a range gives up its hold on its calibration
// results; a caller that still has a reference to either keeps that object alive.
STDMETHODIMP CWlanFen3TxTuningPowerRangeResults::Clear()
{
    CTraceScope trace("CWlanFen3TxTuningPowerRangeResults::Clear", GetLog());
    m_coll.clear();
    return S_OK;
}
