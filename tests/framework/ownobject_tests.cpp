// A value object handed back by a caller is recognised only when it is one of ours, and of the
// class asked for; a foreign object answering the same interface is never taken for one.
#include <windows.h>

#include <gtest/gtest.h>

#include "atl/atl.h"
#include "tests/framework/test_feature.h"
#include "vx_common/ownobject.h"

namespace {

class COwnValue : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                  public ITestValue,
                  public vx::COwnObject<COwnValue> {
public:
    COM_MAP_BEGIN(COwnValue)
        COM_MAP_ENTRY(ITestValue)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()
    STDMETHODIMP Touch() override { return S_OK; }
};

class COtherOwnValue : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                       public ITestValue,
                       public vx::COwnObject<COtherOwnValue> {
public:
    COM_MAP_BEGIN(COtherOwnValue)
        COM_MAP_ENTRY(ITestValue)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()
    STDMETHODIMP Touch() override { return S_OK; }
};

// Answers the public interface only, as another vendor's object would.
class CForeignValue : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public ITestValue {
public:
    COM_MAP_BEGIN(CForeignValue)
        COM_MAP_ENTRY(ITestValue)
    COM_MAP_END()
    STDMETHODIMP Touch() override { return S_OK; }
};

template <class T>
ATL::CComPtr<ITestValue> Make(T** object)
{
    ATL::CComObject<T>* created = nullptr;
    EXPECT_EQ(ATL::CComObject<T>::CreateInstance(&created), S_OK);
    ATL::CComPtr<ITestValue> value;
    created->QueryInterface(__uuidof(ITestValue), reinterpret_cast<void**>(&value));
    *object = created;
    return value;
}

TEST(OwnObjectTest, RecognisesOnlyItsOwnClass)
{
    COwnValue* own = nullptr;
    COtherOwnValue* other = nullptr;
    CForeignValue* foreign = nullptr;
    ATL::CComPtr<ITestValue> ownValue = Make(&own);
    ATL::CComPtr<ITestValue> otherValue = Make(&other);
    ATL::CComPtr<ITestValue> foreignValue = Make(&foreign);

    EXPECT_EQ(vx::OwnObjectOf<COwnValue>(ownValue), own);
    EXPECT_EQ(vx::OwnObjectOf<COtherOwnValue>(otherValue), other);
    EXPECT_EQ(vx::OwnObjectOf<COwnValue>(otherValue), nullptr);
    EXPECT_EQ(vx::OwnObjectOf<COtherOwnValue>(ownValue), nullptr);
    EXPECT_EQ(vx::OwnObjectOf<COwnValue>(foreignValue), nullptr);
    EXPECT_EQ(vx::OwnObjectOf<COwnValue>(nullptr), nullptr);
}

}  // namespace
