// The one way feature classes hand out a fresh value object: create it, answer the requested
// interface, and hand it the subsystem access when the creator passes one.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {

constexpr HRESULT kErrNoSetSubsystemAccess = static_cast<HRESULT>(0x840E0007);

struct NoPreparation {
    template <class Value>
    void operator()(Value&) const {}
};

// Creates a Value, lets `prepare` set it up (before anyone else sees it), stores its interface I
// with one reference in *out and, with a subsystem access, hands that over. Failures are thrown
// with `location`; *out is left null then.
template <class Value, class I, class Prepare = NoPreparation>
void CreateValueObject(I** out, const char* location, ISubsystemAccess* access = nullptr,
                       Prepare&& prepare = Prepare())
{
    *out = nullptr;
    ATL::CComObject<Value>* object = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<Value>::CreateInstance(&object), location);
    ATL::CComPtr<IUnknown> holder(object->GetUnknown());  // owns the new object from here
    prepare(static_cast<Value&>(*object));
    ATL::CComPtr<I> typed;
    Ozm::ThrowIfFailed(holder->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&typed)), location);
    if (access) {
        ATL::CComQIPtr<ISetSubsystemAccess> target(holder);
        if (!target) {
            ReportError(kErrNoSetSubsystemAccess);
            throw Ozm::CQueryInterfaceException(location, __uuidof(ISetSubsystemAccess), kErrNoSetSubsystemAccess);
        }
        Ozm::ThrowIfFailed(target->SetSubsystemAccess(access), location);
    }
    *out = typed.Detach();
}

}  // namespace vx
