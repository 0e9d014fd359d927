// The result objects' own setters, which no interface reaches: each compares without sign
// against its bound and keeps the old value on a refusal.
#include <gtest/gtest.h>

#include <functional>

#include "atl/atl.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhresults.h"

namespace dvbhtest {
namespace {

// CreateInstance hands the object out with a reference count of zero, so the CComPtr built on
// return takes the first reference and owns it. When creation fails, the expectation reports it
// and the caller gets an empty pointer.
template <class C>
ATL::CComPtr<ATL::CComObject<C>> MakeObject()
{
    ATL::CComObject<C>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<C>::CreateInstance(&object), S_OK);
    return ATL::CComPtr<ATL::CComObject<C>>(object);
}

// One setter and getter pair reduced to plain functions on long, so a single check can serve
// properties of different result classes. The error code is what a value above the bound must
// return; it goes unused when there is no bound.
struct Property {
    const char* name;
    std::function<HRESULT(long)> put;
    std::function<long()> get;
    unsigned long last;  // 0: no bound
    unsigned long error;
};

// The bound itself is stored before the two refusals, so the final read can tell a kept value from
// an overwritten one. With last = 0xFF, 255 is accepted, 256 and -1 are refused, and 255 is still
// read back.
void CheckProperty(const Property& p)
{
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.put(0), S_OK);
    if (p.last == 0) {
        // Without a bound, a negative value has to survive the round trip with its sign.
        EXPECT_EQ(p.put(-5), S_OK);
        EXPECT_EQ(p.get(), -5);
        return;
    }
    EXPECT_EQ(p.put(static_cast<long>(p.last)), S_OK);
    EXPECT_EQ(p.get(), static_cast<long>(p.last));
    EXPECT_EQ(p.put(static_cast<long>(p.last) + 1), static_cast<HRESULT>(p.error));
    // Taken without sign, -1 is 0xFFFFFFFF and so lies above both bounds used in the table, 0xFF
    // and 0xFFFF.
    EXPECT_EQ(p.put(-1), static_cast<HRESULT>(p.error));
    EXPECT_EQ(p.get(), static_cast<long>(p.last));
}

// The setter is an ordinary member function and the getter a STDMETHODCALLTYPE one, hence the two
// pointer types. The lambdas copy the raw object pointer without adding a reference, so the object
// must outlive the Property.
template <class C, class I>
Property Prop(const char* name, C* object, HRESULT (C::*put)(long), HRESULT (STDMETHODCALLTYPE I::*get)(LONG*),
              unsigned long last, unsigned long error)
{
    return Property{name, [=](long v) { return (object->*put)(v); },
                    [=] {
                        LONG v = 0;
                        // A failing getter is reported here, and the caller then sees whatever the
                        // variable holds, 0 if it was not written.
                        EXPECT_EQ((object->*get)(&v), S_OK);
                        return static_cast<long>(v);
                    },
                    last, error};
}

TEST(DvbhResults, EverySetterKeepsItsBound)
{
    // These four pointers hold the references that keep the objects alive while the table's
    // lambdas use them.
    auto agc = MakeObject<CDvbhAgcCalibrationResult>();
    auto antenna = MakeObject<CDvbhAntennaCalibrationResult>();
    auto tune = MakeObject<CDvbhManualTuneResult>();
    auto quality = MakeObject<CDvbhSignalQualityResult>();
    using A = CDvbhAgcCalibrationResult;
    using N = CDvbhAntennaCalibrationResult;
    using T = CDvbhManualTuneResult;
    using Q = CDvbhSignalQualityResult;
    // Error codes are distinct within a class but not across classes: 0x8417400A stands for RfAgc
    // on one object and for Rssi on another.
    const Property properties[] = {
        Prop<A, A>("RfAgc", agc, &A::put_RfAgc, &A::get_RfAgc, 0xFFFF, 0x8417400A),
        Prop<A, A>("BbAgc", agc, &A::put_BbAgc, &A::get_BbAgc, 0xFFFF, 0x8417400B),
        Prop<N, N>("Rssi", antenna, &N::put_Rssi, &N::get_Rssi, 0xFF, 0x8417400A),
        Prop<N, N>("AlignmentValue", antenna, &N::put_AlignmentValue, &N::get_AlignmentValue, 0xFFFF, 0x8417400B),
        Prop<T, T>("tune Ber", tune, &T::put_Ber, &T::get_Ber, 0xFFFF, 0x8417400D),
        Prop<T, T>("tune Rssi", tune, &T::put_Rssi, &T::get_Rssi, 0xFF, 0x8417400E),
        Prop<T, T>("tune ValidLockInfo", tune, &T::put_ValidLockInfo, &T::get_ValidLockInfo, 0, S_OK),
        Prop<T, T>("tune LockInfo", tune, &T::put_LockInfo, &T::get_LockInfo, 0, S_OK),
        Prop<Q, Q>("MeasuredSignals", quality, &Q::put_MeasuredSignals, &Q::get_MeasuredSignals, 0, S_OK),
        Prop<Q, Q>("ValidLockInfo", quality, &Q::put_ValidLockInfo, &Q::get_ValidLockInfo, 0, S_OK),
        Prop<Q, Q>("LockInfo", quality, &Q::put_LockInfo, &Q::get_LockInfo, 0, S_OK),
        Prop<Q, Q>("Wrssi", quality, &Q::put_Wrssi, &Q::get_Wrssi, 0xFF, 0x84174021),
        Prop<Q, Q>("Rssi", quality, &Q::put_Rssi, &Q::get_Rssi, 0xFF, 0x8417400E),
        Prop<Q, Q>("Vber", quality, &Q::put_Vber, &Q::get_Vber, 0xFFFF, 0x84174022),
        Prop<Q, Q>("Ber", quality, &Q::put_Ber, &Q::get_Ber, 0xFFFF, 0x8417400D),
        Prop<Q, Q>("TsPer", quality, &Q::put_TsPer, &Q::get_TsPer, 0xFFFF, 0x84174023),
        Prop<Q, Q>("Esr", quality, &Q::put_Esr, &Q::get_Esr, 0xFF, 0x84174024),
        Prop<Q, Q>("Fer", quality, &Q::put_Fer, &Q::get_Fer, 0xFFFF, 0x84174025),
        Prop<Q, Q>("Mfer", quality, &Q::put_Mfer, &Q::get_Mfer, 0xFFFF, 0x84174026),
        Prop<Q, Q>("Syt", quality, &Q::put_Syt, &Q::get_Syt, 0xFFFF, 0x84174027),
        Prop<Q, Q>("Nlt", quality, &Q::put_Nlt, &Q::get_Nlt, 0xFFFF, 0x84174028),
    };
    for (const Property& p : properties)
        CheckProperty(p);
}

TEST(DvbhResults, ANewAntennaResultHoldsRssi29AndGettersRefuseNull)
{
    auto antenna = MakeObject<CDvbhAntennaCalibrationResult>();
    // The reads come before any setter has run, so they show what construction alone leaves
    // behind.
    LONG value = 0;
    EXPECT_EQ(antenna->get_Rssi(&value), S_OK);
    EXPECT_EQ(value, 29);
    EXPECT_EQ(antenna->get_AlignmentValue(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(antenna->get_Rssi(nullptr), static_cast<HRESULT>(0x84174001));
    // CComQIPtr stays null when the query fails. The antenna result answers ISetSubsystemAccess,
    // while the signal-quality result below does not.
    ATL::CComQIPtr<ISetSubsystemAccess> access(antenna->GetUnknown());
    EXPECT_TRUE(access);

    auto quality = MakeObject<CDvbhSignalQualityResult>();
    EXPECT_EQ(quality->get_Nlt(nullptr), static_cast<HRESULT>(0x84174001));
    ATL::CComQIPtr<ISetSubsystemAccess> none(quality->GetUnknown());
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace dvbhtest
