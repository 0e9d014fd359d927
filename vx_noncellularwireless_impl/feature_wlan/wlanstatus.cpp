/*
 * Translates the status byte of a reply into an HRESULT by way of constant tables, one for each
 * group of classes, and words the text for statuses without a row. A caller looks the status up
 * first and asks for the text only if Lookup reports that no row matched.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanstatus.h"

#include <cstdio>

#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

namespace vx {
namespace wlan {

HRESULT WlanStatusTable::Lookup(unsigned char status, bool* hasOwnRow) const
{
    if (hasOwnRow)
        *hasOwnRow = true;
    // Success is settled before the rows, so no table needs a row for it and none can redefine it.
    if (status == kStatusSuccess)
        return S_OK;
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (rows[i].status == status)
            return rows[i].hr;
    }
    if (hasOwnRow)
        *hasOwnRow = false;
    return otherStatus;
}

namespace {
const WlanStatusRow kStandardRows[] = {
    {0x40, kErrRequestFailed}, {0x5E, kErrStatus5E}, {0x02, kErrStatus02}, {0x04, kErrStatus04},
    {0x44, kErrInvalidCommand}, {0x16, kErrStatus16},
};
const WlanStatusTable kStandardTable = {kStandardRows, sizeof kStandardRows / sizeof kStandardRows[0],
                                        kErrUnknownStatus, true};
}  // namespace

const WlanStatusTable& StandardStatusTable()
{
    return kStandardTable;
}

namespace {
const WlanStatusRow kLum3Fen4Rows[] = {{0x40, kErrRequestFailed}, {0x02, kErrStatus02}, {0x04, kErrStatus04}};
const WlanStatusTable kLum3Fen4Table = {kLum3Fen4Rows, sizeof kLum3Fen4Rows / sizeof kLum3Fen4Rows[0],
                                        kErrUnknownStatus, true};
}  // namespace

const WlanStatusTable& Lum3Fen4StatusTable()
{
    return kLum3Fen4Table;
}

std::string FormatStatusInfo(unsigned char status)
{
    char text[48];
    // Needed for tables without a row for 0x44; with the standard table that status has its own
    // code.
    if (status == kStatusInvalidCommand)
        std::snprintf(text, sizeof text, "(invalid command: 0x%X)", static_cast<unsigned>(kStatusInvalidCommand));
    else
        std::snprintf(text, sizeof text, "(unknown status code: 0x%X)", static_cast<unsigned>(status));
    return text;
}

}  // namespace wlan
}  // namespace vx
