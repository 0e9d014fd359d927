// The thread's COM error description, taken (and cleared) the way a caller reads it.
#pragma once

#include <string>

namespace vx {
namespace test {

// The description of the thread's error information as 8-bit text; empty when none is set.
// GetErrorInfo hands the object over, so a second call sees nothing.
std::string TakeErrorText();

}  // namespace test
}  // namespace vx
