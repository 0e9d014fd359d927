// The log recorder's text form of a record.
#include "host/testhost.h"

#include <string>

namespace vx {
namespace host {

// The slot decides how value, length and data are shown. Level 2, name "Net", text "rc" and value
// 5 in slot 8 give "[2] Net: rc (0x00000005)", and an empty name drops the "Net: " part.
std::string FormatLogRecord(const LogRecord& record)
{
    std::string line = "[" + std::to_string(record.level) + "] ";
    if (!record.name.empty())
        line += record.name + ": ";
    switch (record.slot) {
    case 8: {
        char value[16];
        std::snprintf(value, sizeof(value), "0x%08lX", static_cast<unsigned long>(record.value));
        line += record.text + " (" + value + ")";
        break;
    }
    // A nonzero value marks leaving a scope, zero entering it.
    case 9:
        line += (record.value ? "<- " : "-> ") + record.text;
        break;
    case 10:
        line += record.text + " (" + std::to_string(record.value) + ", " + std::to_string(record.length) + ")";
        break;
    // Value holds the direction: 2 prints ">>" and anything else "<<". The bytes 0A FF then follow
    // as " 0a ff", each filling the four-character buffer with its terminator.
    case 11: {
        line += record.text + (record.value == 2 ? " >>" : " <<");
        char byte[4];
        for (unsigned char value : record.data) {
            std::snprintf(byte, sizeof(byte), " %02x", value);
            line += byte;
        }
        break;
    }
    default:
        line += record.text;
        break;
    }
    return line;
}

}  // namespace host
}  // namespace vx
