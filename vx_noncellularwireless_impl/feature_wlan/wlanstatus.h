// Status byte of a WLAN reply: which HRESULT each status gives, and the status text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace vx {
namespace wlan {

constexpr unsigned char kStatusSuccess = 0x00;
constexpr unsigned char kStatusInvalidCommand = 0x44;

struct WlanStatusRow {
    unsigned char status;
    HRESULT hr;
};

// One class's status table, tested in row order. A status without a row gives `otherStatus`;
// when `otherWithStatusText` is set its report takes the status text as first insert.
struct WlanStatusTable {
    const WlanStatusRow* rows;
    std::size_t rowCount;
    HRESULT otherStatus;
    bool otherWithStatusText;

    // S_OK for success, else the row's code (or otherStatus). `hasOwnRow` tells which.
    HRESULT Lookup(unsigned char status, bool* hasOwnRow) const;
};

// The full table that most WLAN classes use.
const WlanStatusTable& StandardStatusTable();
// The Lum3/Fen4 transmitter's: 0x40, 0x02 and 0x04 have rows, every other status is unknown.
const WlanStatusTable& Lum3Fen4StatusTable();

// "(invalid command: 0x44)" or "(unknown status code: 0x7F)": upper-case hex, no leading zeros.
// Returned by value, so concurrent calls on one object never share a buffer.
std::string FormatStatusInfo(unsigned char status);

}  // namespace wlan
}  // namespace vx
