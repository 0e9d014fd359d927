// Stream sources for the host stand-in's connection and for tests: the object that IStreamSource
// hands out and that a stream registers with the station library.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace vx {
namespace host {

enum class StreamSourceKind {
    Plain,                // answers neither sibling-product interface: registered with cmn_lqm.dll
    Provider,             // IStreamConnectionProvider: its slot 9 object is registered with w_rp.dll
    Reserved,             // IReservedStreamConnection: registered with w_rp.dll itself
    ProviderAndReserved,  // both
};

// A new stream source with one reference for the caller. connectionResult is what
// IStreamConnectionProvider slot 9 answers; a failure hands out no object.
HRESULT CreateStreamSource(StreamSourceKind kind, IUnknown** source, HRESULT connectionResult = S_OK);

// Stream sources and provider connection objects alive in this process (leak checks).
long LiveStreamSourceObjects();

}  // namespace host
}  // namespace vx
