/*
 * Walks from a framework service to its product configuration node, one COM interface at a time.
 * Each getter hands out a plain IUnknown, which Step queries for the interface the next call
 * needs. The first failure ends the walk and its code is returned.
 */
#include "vx_common/configurationnode.h"

namespace {

// The interface I of the object a step handed out.
template <class I>
HRESULT Step(HRESULT stepResult, IUnknown* object, ATL::CComPtr<I>& typed)
{
    // The getter's own error wins over the null check, so E_POINTER here means a call that
    // succeeded without an object.
    if (FAILED(stepResult))
        return stepResult;
    if (!object)
        return E_POINTER;
    return object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&typed));
}

}  // namespace

namespace vx {
namespace framework {

HRESULT OpenConfigurationNode(IUnknown* frameworkService, IVxConfigurationNode** node) noexcept
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    if (!frameworkService)
        return E_POINTER;

    ATL::CComPtr<IFrameworkServices> services;
    HRESULT hr = Step(S_OK, frameworkService, services);
    if (FAILED(hr))
        return hr;

    ATL::CComPtr<IUnknown> managerObject;
    hr = services->GetConfigurationManager(&managerObject);
    // hr goes on unchecked: Step in the callee returns a failure before it looks at managerObject.
    return OpenConfigurationNodeOfManager(hr, managerObject, node);
}

HRESULT OpenConfigurationNodeOfManager(HRESULT managerStep, IUnknown* managerObject,
                                       IVxConfigurationNode** node) noexcept
{
    // Checked again because this function can also be called directly with a manager step's
    // result.
    if (!node)
        return E_POINTER;
    *node = nullptr;
    ATL::CComPtr<IVxConfigurationManager> manager;
    HRESULT hr = Step(managerStep, managerObject, manager);
    if (FAILED(hr))
        return hr;

    ATL::CComPtr<IUnknown> configurationObject;
    ATL::CComPtr<IVxProductConfiguration> configuration;
    hr = manager->GetProductConfiguration(&configurationObject);
    hr = Step(hr, configurationObject, configuration);
    if (FAILED(hr))
        return hr;

    ATL::CComPtr<IUnknown> nodeObject;
    ATL::CComPtr<IVxConfigurationNode> typedNode;
    hr = configuration->GetConfigurationNode(&nodeObject);
    hr = Step(hr, nodeObject, typedNode);
    if (FAILED(hr))
        return hr;

    *node = typedNode.Detach();
    // The caller now owns one reference and must release it; the smart pointers release the
    // objects passed on the way.
    return S_OK;
}

}  // namespace framework
}  // namespace vx
