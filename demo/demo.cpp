// A small station host: loads the library as a station application does, hands its objects the
// stand-in host, and runs the test plan of every feature (one section each, demo/section_*.cpp) on the simulated phone behind the station stand-in.
//
//   vx_demo.exe [-v]      -v also prints every frame exchanged with the phone
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "atl/atl.h"
#include "demo/demo.h"
#include "demo/simulated_phone.h"
#include "host/testhost.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace {

// The library is found by the loader's usual search; the configuration file and the station folder
// are resolved against the program's own folder.
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
constexpr wchar_t kProductConfiguration[] = L"product_configuration.xml";
constexpr wchar_t kStationFolder[] = L"station\\v5";
constexpr wchar_t kStationFile[] = L"cmn_lqm.dll";
constexpr wchar_t kStreamsKey[] = L"Software\\Zevko\\OZM\\Communication API";
constexpr wchar_t kStreamsValue[] = L"StreamsDll";

using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// Returns the folder without a trailing separator, or the current folder if the path has none.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
}

// The messages go through the narrow printf functions. The string returned lives until the end of
// the calling statement, so its c_str() may be passed straight to them.
std::string Narrow(const std::wstring& text)
{
    return ATL::WideToNarrow(text);
}

// The station library's registry value names the folder of the simulated phone.
bool PointStationAt(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStreamsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The length is in bytes and counts the terminator, as REG_SZ requires.
    const LONG error = RegSetValueExW(key, kStreamsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                      static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return error == ERROR_SUCCESS;
}

// Owns one loaded module and cannot be copied, so the module is freed once. Locals are destroyed
// in reverse order, so in Run the station, declared first, is unloaded last, after the library
// that uses it.
class CLibrary {
public:
    explicit CLibrary(const wchar_t* path) : m_module(LoadLibraryW(path)) {}
    ~CLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

int Run(bool verbose)
{
    const std::wstring folder = ProgramFolder();
    const std::wstring stationFolder = folder + L"\\" + kStationFolder;

    // The simulated phone lives in the station stand-in the library will load.
    if (!PointStationAt(stationFolder)) {
        std::fprintf(stderr, "cannot write the station registry value\n");
        return 2;
    }
    CLibrary station((stationFolder + L"\\" + kStationFile).c_str());
    auto setAnswerHook =
        station.Get() ? reinterpret_cast<PFN_PhoneSetAnswerHook>(GetProcAddress(station.Get(), "PhoneSetAnswerHook"))
                      : nullptr;
    if (!setAnswerHook) {
        std::fprintf(stderr, "cannot load the station stand-in from %s\n", Narrow(stationFolder).c_str());
        return 2;
    }
    demo::SimulatedPhone phone;
    phone.trace = verbose ? stdout : nullptr;
    // The station's entry points are handed to the phone before the hook is set, so they are there
    // when the first request arrives.
    phone.sendIndication =
        reinterpret_cast<PFN_PhoneSendIndication>(GetProcAddress(station.Get(), "PhoneSendIndication"));
    phone.registrationCount = reinterpret_cast<PFN_PhoneGetRegistrationCount>(
        GetProcAddress(station.Get(), "PhoneGetRegistrationCount"));
    phone.getRegistration =
        reinterpret_cast<PFN_PhoneGetRegistration>(GetProcAddress(station.Get(), "PhoneGetRegistration"));
    // The station now holds the address of a local object. Every way out of Run from here on takes
    // the hook away first.
    setAnswerHook(&demo::AnswerLikeAPhone, &phone);

    vx::host::TestHostOptions options;
    options.configurationFile = folder + L"\\" + kProductConfiguration;
    std::unique_ptr<vx::host::CTestHost> host = vx::host::CreateTestHost(options);

    CLibrary library(kLibrary);
    if (!library.Get()) {
        std::fprintf(stderr, "cannot load %s\n", Narrow(kLibrary).c_str());
        setAnswerHook(nullptr, nullptr);
        return 2;
    }
    std::printf("Station test plan on the simulated phone (station %s)\n", Narrow(stationFolder).c_str());

    bool passed = false;
    {
        demo::CPlan plan(stdout);
        // Keeps references to the host, the phone and the plan, so all three must be declared
        // before it.
        demo::CDemo run(library.Get(), *host, phone, plan);
        demo::RunSections(run);
        plan.Summary();
        // Copied out because the plan ends with this block, while the exit code is formed after
        // the teardown.
        passed = plan.AllPassed();

        // The host lets go of what its WLAN service holds before the objects go.
        host->SetWlanObject(vx::host::WlanSlot::Configuration, nullptr);
        host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
        host->SetWlanObject(vx::host::WlanSlot::Receiver, nullptr);
    }
    // Destroyed by hand while the library is still loaded. Left to the order of declaration, the
    // library would be unloaded first, and objects the host still held would be released into code
    // no longer there.
    host.reset();
    setAnswerHook(nullptr, nullptr);
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else {
            // Any argument other than -v ends the program with 2 before COM is started. Repeating
            // -v is harmless.
            std::fprintf(stderr, "usage: vx_demo [-v]\n");
            return 2;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "COM did not start\n");
        return 2;
    }
    // Run's objects are gone when it returns, so nothing it held outlives COM. The result is 0 if
    // every step passed, 1 if one failed and 2 if the setup failed.
    const int result = Run(verbose);
    CoUninitialize();
    return result;
}
