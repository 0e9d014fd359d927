/* The host calls and is called by vtable slot: the slot of every method the system uses. */
#include <stddef.h>

#include <windows.h>

#include "vx_host.h"

/* Stops the build when an interface method is not at the vtable position the host uses. SLOT
   divides the member's byte offset in the C vtable structure by the pointer size, so the result is
   the same for 32 and 64 bits: 12 / 4 and 24 / 8 both give slot 3. All checks happen at compile
   time. */
#define SLOT(vtbl, method) (offsetof(vtbl, method) / sizeof(void*))
/* The message is built from the two names, so a failed check reads like "ISubsystemAccessVtbl
   GetSubsystem". */
#define EXPECT_SLOT(vtbl, method, slot) _Static_assert(SLOT(vtbl, method) == (slot), #vtbl " " #method)

/* Slots 0 to 2 belong to IUnknown, so 3 is the first one an interface can have for itself. */
EXPECT_SLOT(ISetSubsystemAccessVtbl, SetSubsystemAccess, 3);
EXPECT_SLOT(ISubsystemAccessVtbl, GetSubsystem, 3);

EXPECT_SLOT(IVxFrameworkSubsystemVtbl, GetDiagnosticLog, 8);
/* The log tests compare these same numbers, 7 to 11, with the slot stored in each record. */
EXPECT_SLOT(IVxDiagnosticLogWrite2Vtbl, WriteText, 7);
EXPECT_SLOT(IVxDiagnosticLogWrite2Vtbl, WriteValue, 8);
EXPECT_SLOT(IVxDiagnosticLogWrite2Vtbl, WriteScope, 9);
EXPECT_SLOT(IVxDiagnosticLogWrite2Vtbl, WriteValueLength, 10);
EXPECT_SLOT(IVxDiagnosticLogWrite2Vtbl, WriteData, 11);

EXPECT_SLOT(IFrameworkServicesVtbl, GetConfigurationManager, 9);
EXPECT_SLOT(IVxConfigurationManagerVtbl, GetProductConfiguration, 7);
EXPECT_SLOT(IVxProductConfigurationVtbl, GetConfigurationNode, 10);
EXPECT_SLOT(IVxConfigurationNodeVtbl, GetText, 7);
EXPECT_SLOT(IVxConfigurationNodeVtbl, GetLong, 8);

EXPECT_SLOT(IVxConnectionSubsystemVtbl, GetConnection, 7);
EXPECT_SLOT(IStreamSourceVtbl, GetStreamSource, 7);
EXPECT_SLOT(IStreamConnectionProviderVtbl, GetStreamConnection, 9);

EXPECT_SLOT(IVxProductInformationSubsystemVtbl, GetIndicationSource, 10);
EXPECT_SLOT(IVxProductInformationSubsystemVtbl, GetProductDetection, 12);
EXPECT_SLOT(IProductDetectionVtbl, Register, 3);
EXPECT_SLOT(IProductDetectionVtbl, Unregister, 4);
EXPECT_SLOT(IProductDetectionEvents2Vtbl, ProductEvent1, 3);
EXPECT_SLOT(IProductDetectionEvents2Vtbl, ProductEvent2, 4);
EXPECT_SLOT(IVxIndicationSourceVtbl, UnsubscribeAll, 7);
EXPECT_SLOT(IVxIndicationSourceVtbl, Subscribe, 8);

EXPECT_SLOT(IVxSecuritySubsystemVtbl, GetSecurityCheck, 10);
EXPECT_SLOT(IVxSecurityCheckVtbl, CheckAccess, 7);

EXPECT_SLOT(IVxWlanSubsystemVtbl, GetTransmitter, 9);
EXPECT_SLOT(IVxWlanSubsystemVtbl, GetReceiver, 10);
EXPECT_SLOT(IVxWlanSubsystemVtbl, GetConfiguration, 12);

/* Keeps the object file non-empty. */
int vx_host_slots_checked = 1;
