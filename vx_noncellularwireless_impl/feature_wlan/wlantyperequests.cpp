/*
 * Translates the raw WLAN type number and builds the two type query payloads, which share a
 * message id.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantyperequests.h"

namespace vx {
namespace wlan {

long MapRawWlanType(unsigned short raw)
{
    if (raw >= 1 && raw <= kMaxWlanType)
        return raw;
    // Tested only after the direct range; raw 0 and other unmatched numbers end up as 0.
    if (raw == kRawTypeNone)
        return 2;
    return 0;
}

std::vector<unsigned char> BuildTypeRequestPayload(unsigned char transaction)
{
    return {transaction, kTypeRequestMessageId, 0x01, 0x01, 0x49, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01};
}

std::vector<unsigned char> BuildServerTypeRequestPayload(unsigned char transaction)
{
    return {transaction, kTypeRequestMessageId, 0x01, 0x00};
}

}  // namespace wlan
}  // namespace vx
