// The long properties of the WLAN value objects: a getter that rejects a null out-pointer, and a
// setter that checks the value's range and leaves the stored value alone when it is rejected.
// Both trace into the object's log and map failures at their own boundary.
#pragma once

#include <windows.h>

class IDLogInterface;

namespace vx {
namespace wlan {

// The accepted range of a long property and how a rejected value is reported: thrown with a
// location tag (text set at the method boundary), or returned with the code's text when the tag
// is null.
struct LongRange {
    long min;
    long max;
    HRESULT hr;
    const char* tag;
};

// Copies `stored` to *out; a null out-pointer fails with 0x84173010, raised with `nullTag`.
HRESULT GetLongValue(IDLogInterface* log, const char* traceName, const char* nullTag, const long& stored, long* out);

// Stores `value` when `range` accepts it.
HRESULT PutLongValue(IDLogInterface* log, const char* traceName, const LongRange& range, long value, long* stored);

}  // namespace wlan
}  // namespace vx
