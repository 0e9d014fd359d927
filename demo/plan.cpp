/*
 * Runs the demo as a sorted list of titled sections and prints the outcome of each step.
 * SectionRegistration objects add to one shared list, and RunSections sorts a copy and calls each
 * section with the CDemo. Sections do their work through CPlan::Step, which counts and reports,
 * and get their COM objects by way of CreateUnknown.
 */
#include <algorithm>
#include <vector>

#include "demo/demo.h"

namespace demo {
namespace {

struct Section {
    int order;
    const char* title;
    SectionFunc run;
};

std::vector<Section>& Sections()
{
    // A local static exists by the first registration, whichever source file's initializers run
    // first.
    static std::vector<Section> sections;
    return sections;
}

}  // namespace

std::string ErrorText()
{
    ATL::CComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so the text can be fetched only once.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "(no error text)";
    ATL::CComBSTR description;
    info->GetDescription(&description);
    return description ? ATL::WideToNarrow(std::wstring(description, description.Length())) : "(no error text)";
}

std::string Hex32(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

void CPlan::Step(const char* what, const std::function<HRESULT(std::string*)>& run)
{
    ++m_steps;
    std::fprintf(m_out, "[%d] %s\n", m_steps, what);
    std::fflush(m_out);
    // Drops an error object left by an earlier step, so that a failure never prints another step's
    // text.
    SetErrorInfo(0, nullptr);
    std::string result;
    const HRESULT hr = run(&result);
    // S_FALSE passes too. A failed step's result text is not printed.
    if (SUCCEEDED(hr)) {
        ++m_passed;
        std::fprintf(m_out, "    ok: %s\n", result.c_str());
    } else {
        std::fprintf(m_out, "    FAILED 0x%08lX: %s\n", static_cast<unsigned long>(hr), ErrorText().c_str());
    }
    std::fflush(m_out);
}

void CPlan::Heading(const char* title)
{
    std::fprintf(m_out, "\n== %s ==\n", title);
    std::fflush(m_out);
}

void CPlan::Summary() const
{
    std::fprintf(m_out, "\n%d of %d steps passed\n", m_passed, m_steps);
}

HRESULT CDemo::CreateUnknown(REFCLSID clsid, ATL::CComPtr<IUnknown>& out)
{
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(library, "DllGetClassObject"));
    if (!getClassObject)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ATL::CComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    ATL::CComPtr<IUnknown> object;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr))
        return hr;
    ATL::CComQIPtr<ISetSubsystemAccess> target(object);
    if (!target)
        return E_NOINTERFACE;
    // Access is granted before the object is handed out; on failure out keeps its old value.
    hr = target->SetSubsystemAccess(host.Access());
    if (FAILED(hr))
        return hr;
    out = object;
    return S_OK;
}

SectionRegistration::SectionRegistration(int order, const char* title, SectionFunc run)
{
    Sections().push_back(Section{order, title, run});
}

void RunSections(CDemo& demo)
{
    std::vector<Section> sections = Sections();
    // Sections with equal order keep their registration order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.order < b.order; });
    for (const Section& section : sections) {
        demo.plan.Heading(section.title);
        section.run(demo);
    }
}

}  // namespace demo
