// The host's product configuration, read by XPath through the framework service.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_host.h"

namespace vx {
namespace framework {

// The configuration node behind a framework service object (from
// GetSubsystem(SUBSYSTEM_Framework)): IFrameworkServices slot 9, then slot 7 of that object, then
// slot 10 of that one. Returns the first failing step's HRESULT, E_NOINTERFACE when an object
// does not answer the interface it is used as, and E_POINTER when a step hands out nothing.
// Never throws.
HRESULT OpenConfigurationNode(IUnknown* frameworkService, IVxConfigurationNode** node) noexcept;

// The rest of that way from the configuration manager on, given the HRESULT and the object of
// the step that handed it out (slot 9 of IFrameworkServices or of IVxConfigurationServices):
// its slot 7, then slot 10 of that object. The same results; never throws.
HRESULT OpenConfigurationNodeOfManager(HRESULT managerStep, IUnknown* managerObject,
                                       IVxConfigurationNode** node) noexcept;

}  // namespace framework
}  // namespace vx
