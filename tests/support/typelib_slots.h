// The vtable layout of an interface as a type library declares it, for tests that pin the slot
// order a host relies on.
//
//   EXPECT_EQ(vx::test::TypeLibrarySlots(L"vx_noncellularwireless_impl.dll", __uuidof(IGpsTest)),
//             vx::test::SlotNames({"SetReceiverAction", "SetServerMode", ...}));
//
// A type library keeps one spelling of a name, the first it met ("index" of one interface's
// parameter is also another's "Index" property), so names are compared in lower case.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vx {
namespace test {

// The methods of the interface from slot 7 on (the first after IDispatch), inherited ones
// included, each named as the vtable entry: "Name", or "get_Name", "put_Name", "putref_Name" for
// properties, in lower case. A slot nothing declares reads "". Empty when the library or the
// interface cannot be loaded.
std::vector<std::string> TypeLibrarySlots(const wchar_t* module, REFIID iid);

// The expected names, in lower case like TypeLibrarySlots.
std::vector<std::string> SlotNames(std::vector<std::string> names);

}  // namespace test
}  // namespace vx
