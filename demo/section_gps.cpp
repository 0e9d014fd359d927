// GPS: the test object and the indication stream it keeps open for the test results.
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

constexpr wchar_t kIndicationStreamName[] = L"GpsTest";

std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The station's view of the object's indication stream.
bool FindIndicationRegistration(const SimulatedPhone& phone, PhoneRegistrationInfo* found)
{
    if (!phone.registrationCount || !phone.getRegistration)
        return false;
    const DWORD count = phone.registrationCount();
    for (DWORD i = 0; i < count; ++i) {
        PhoneRegistrationInfo info{};
        if (phone.getRegistration(i, &info) && std::wstring(info.clientName) == kIndicationStreamName) {
            *found = info;
            return true;
        }
    }
    return false;
}

void RunGpsSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IGpsTest4> gps;
    plan.Step("Create the GPS test object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_GpsTest, gps);
        if (SUCCEEDED(hr))
            *result = "created through the library's class factory";
        return hr;
    });
    if (!gps)
        return;
    plan.Step("Look at its indication stream in the station", [&](std::string* result) {
        PhoneRegistrationInfo info{};
        if (!FindIndicationRegistration(demo.phone, &info))
            return E_FAIL;
        *result = "stream \"" + Narrow(info.clientName) + "\", object-id filter " + (info.objectIdFilter ? "on" : "off") +
                  ", " + std::to_string(info.filterWordCount) + " filter words, " +
                  (info.hasCallback ? "results delivered by callback" : "no callback");
        return S_OK;
    });
    plan.Step("Set the LTM type to 2 and read it back", [&](std::string* result) {
        HRESULT hr = gps->put_LtmType(2);
        long type = 0;
        if (SUCCEEDED(hr))
            hr = gps->get_LtmType(&type);
        if (SUCCEEDED(hr))
            *result = "LTM type " + std::to_string(type);
        return hr;
    });
}

}  // namespace

DEMO_SECTION(300, "GPS test object", RunGpsSection);

}  // namespace demo
