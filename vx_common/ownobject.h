// Recognising the library's own objects when a caller hands one back (EEPROM data, tuning blocks,
// GPS parameters, calibration values). A foreign object that answers the same public interface
// must never be cast to one of our classes: such classes also answer this private interface,
// which is kept out of the type library, and the caller asks for it.
//
//   class CWlanEepromDataValues : ..., public vx::COwnObject<CWlanEepromDataValues> {
//       COM_MAP_BEGIN(CWlanEepromDataValues)
//           ...
//           COM_MAP_ENTRY(IVxOwnObject)
//       COM_MAP_END()
//   };
//   CWlanEepromDataValues* values = vx::OwnObjectOf<CWlanEepromDataValues>(argument);  // null if foreign
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "atl/atl.h"

MIDL_INTERFACE("A5ACE3DA-59C4-4FED-8CC1-883CA626FE1F")
IVxOwnObject : public IUnknown {
    // The object itself when it is of the class `classKey` stands for, else null. No reference.
    virtual void* STDMETHODCALLTYPE OwnObject(const void* classKey) = 0;
};
__CRT_UUID_DECL(IVxOwnObject, 0xA5ACE3DA, 0x59C4, 0x4FED, 0x8C, 0xC1, 0x88, 0x3C, 0xA6, 0x26, 0xFE, 0x1F)

namespace vx {

template <class T>
class COwnObject : public IVxOwnObject {
public:
    // One address per class inside this module; no other module can produce it.
    static const void* ClassKey()
    {
        static const char key = 0;
        return &key;
    }

    void* STDMETHODCALLTYPE OwnObject(const void* classKey) override
    {
        return classKey == ClassKey() ? static_cast<T*>(this) : nullptr;
    }
};

// The T behind `object` when it is one of ours, else null (also for null). No reference is
// added: the caller's own reference on `object` keeps it alive.
template <class T>
T* OwnObjectOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    ATL::CComPtr<IVxOwnObject> own;
    if (FAILED(object->QueryInterface(__uuidof(IVxOwnObject), reinterpret_cast<void**>(&own))) || !own)
        return nullptr;
    return static_cast<T*>(own->OwnObject(COwnObject<T>::ClassKey()));
}

}  // namespace vx
