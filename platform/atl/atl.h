// Our small ATL-like layer (namespace ATL): only what the library's COM classes use.
//
// Composing a class with two duals (IFoo, and IFoo2 derived from it), a sibling dual IBar, error
// info, a connection point, and a base whose own map is chained:
//
//   class CFeatureBase : public ISetSubsystemAccess {          // a framework base with a map
//       COM_MAP_BEGIN(CFeatureBase)  COM_MAP_ENTRY(ISetSubsystemAccess)  COM_MAP_END()
//   };
//   class CFoo : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
//                public ATL::CComCoClass<CFoo, &CLSID_Foo>,       // &GUID_NULL: not creatable
//                public ATL::ISupportErrorInfoImpl<IFoo, IFoo2, IBar>,
//                public ATL::IConnectionPointContainerImpl<CFoo>,
//                public ATL::IConnectionPointImpl<CFoo, &DIID_IFooEvents>,
//                public CFeatureBase,
//                public ATL::IDispatchImpl<IFoo2>, public ATL::IDispatchImpl<IBar> {
//       COM_MAP_BEGIN(CFoo)
//           COM_MAP_ENTRY_AS(IFoo, IFoo2)       // first row = the object's IUnknown
//           COM_MAP_ENTRY(IFoo2)
//           COM_MAP_ENTRY_AS(IDispatch, IFoo2)  // IDispatch answered by the chosen dual
//           COM_MAP_ENTRY(IBar)
//           COM_MAP_ENTRY(ISupportErrorInfo)
//           COM_MAP_ENTRY(IConnectionPointContainer)
//           COM_MAP_CHAIN(CFeatureBase)        // then the base's rows
//       COM_MAP_END()
//       CONNECTION_POINT_MAP_BEGIN(CFoo)
//           CONNECTION_POINT_ENTRY(ATL::IConnectionPointImpl<CFoo, &DIID_IFooEvents>)
//       CONNECTION_POINT_MAP_END()
//       STDMETHODIMP get_Name(BSTR* name) override;  // serves IFoo::Name and IBar::Name alike
//   };
//   VX_CLASS_NAME(CFoo);
//
// Where two bases both derive from one interface (IDispatchImpl<IFoo> and IDispatchImpl<IFoo2>
// with IFoo2 : IFoo), name the path: COM_MAP_ENTRY_AS(IFoo, ATL::IDispatchImpl<IFoo>).
//
// Create with ATL::CComObject<CFoo>::CreateInstance(&p) (reference count 0 on return; the caller
// takes the first reference) or CFoo::CreateInstance(&pIFoo) (one reference). A creatable class
// is one line ATL::ObjectEntry<CFoo>() in the module's object map (module/objectmap.cpp); its
// coclass in the IDL must be [noncreatable] if it is not there. IDispatch runs on TYPELIB 1 of the
// module the code is linked into (ATL::Module()): a test program that calls IDispatch of the
// library's classes in-process embeds the type library itself (an .rc: 1 TYPELIB "x.tlb").
#pragma once

#include "atl/atl_sync.h"
#include "atl/atl_ptr.h"
#include "atl/atl_text.h"
#include "atl/atl_unknown.h"
#include "atl/atl_variant.h"
#include "atl/atl_module.h"
#include "atl/atl_object.h"
#include "atl/atl_dispatch.h"
#include "atl/atl_enum.h"
#include "atl/atl_connpoint.h"
#include "atl/atl_eventsink.h"
#include "atl/atl_collection.h"
