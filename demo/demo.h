// What the sections of the station demo share: creating objects from the library as a station
// application does, running one step of the plan, and the registration of a section.
//
// A feature adds its own file with one section, run in the order of its number:
//
//   void RunGpsSection(demo::CDemo& demo) {
//       ATL::CComPtr<IGpsTest> gps;
//       demo.plan.Step("Create the GPS test object", [&](std::string* result) {
//           return demo.Create(CLSID_GpsTest, gps);
//       });
//       ...
//   }
//   DEMO_SECTION(300, "GPS", RunGpsSection);
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <functional>
#include <string>

#include "atl/atl.h"
#include "demo/simulated_phone.h"
#include "host/testhost.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace demo {

// The description of the thread's COM error information, or a note that there is none.
std::string ErrorText();

// "0x%08lX" of an HRESULT or any 32-bit value.
std::string Hex32(unsigned long value);

using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

class CPlan {
public:
    explicit CPlan(std::FILE* out) : m_out(out) {}

    // Runs one step: prints what it does, then its result or the COM error text.
    void Step(const char* what, const std::function<HRESULT(std::string*)>& run);
    // A heading between groups of steps.
    void Heading(const char* title);

    bool AllPassed() const { return m_passed == m_steps; }
    void Summary() const;

private:
    std::FILE* m_out;
    int m_steps = 0;
    int m_passed = 0;
};

class CDemo {
public:
    CDemo(HMODULE library, vx::host::CTestHost& host, SimulatedPhone& phone, CPlan& plan)
        : library(library), host(host), phone(phone), plan(plan)
    {
    }

    // An object of the library, created through its class factory and handed the host.
    template <class I>
    HRESULT Create(REFCLSID clsid, ATL::CComPtr<I>& out)
    {
        ATL::CComPtr<IUnknown> object;
        HRESULT hr = CreateUnknown(clsid, object);
        if (FAILED(hr))
            return hr;
        ATL::CComPtr<I> typed;
        hr = object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&typed));
        if (FAILED(hr))
            return hr;
        out = typed;
        return S_OK;
    }

    HMODULE library;
    vx::host::CTestHost& host;
    SimulatedPhone& phone;
    CPlan& plan;

private:
    HRESULT CreateUnknown(REFCLSID clsid, ATL::CComPtr<IUnknown>& out);
};

using SectionFunc = void (*)(CDemo&);

// Adds a section to the plan; sections run in ascending order.
struct SectionRegistration {
    SectionRegistration(int order, const char* title, SectionFunc run);
};

void RunSections(CDemo& demo);

#define DEMO_SECTION_JOIN2(a, b) a##b
#define DEMO_SECTION_JOIN(a, b) DEMO_SECTION_JOIN2(a, b)
#define DEMO_SECTION(order, title, run) \
    static ::demo::SectionRegistration DEMO_SECTION_JOIN(demoSection, __LINE__)(order, title, run)

}  // namespace demo
