/*
 * Converts between bytes and spaced hex text, and turns a thrown CException into plain data that
 * tests can compare. Hex and ToHex use the same form, while Catch returns a default Thrown if the
 * call succeeds.
 */
#include "tests/server_api/server_api_support.h"

#include <cstdio>
#include <sstream>

namespace serverapi_test {

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream stream(text);
    std::string pair;
    while (stream >> pair)
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    std::string text;
    char pair[4];
    for (const unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    // Each byte adds a trailing space, so the last one goes.
    if (!text.empty())
        text.pop_back();
    return text;
}

Thrown Catch(const std::function<void()>& call)
{
    Thrown thrown;
    try {
        // Exceptions of other types are not caught here and reach the test.
        call();
    } catch (const Ozm::ServerApi::CException& e) {
        thrown.hr = e.GetHResult();
        thrown.location = e.GetLocation();
        thrown.description = e.what();
    }
    return thrown;
}

}  // namespace serverapi_test
