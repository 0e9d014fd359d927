// The settings of a WiMAX network connection (filled by the caller, read by Connect) and the
// device information that ReadDeviceInfo hands out.
#pragma once

#include <string>
#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/ownobject.h"
#include "vx_noncellularwireless.h"

// An object with usable defaults from construction on, so a caller sets only what differs. Its
// reference count is not interlocked (CComSingleThreadModel) and the fields have no lock, so calls
// from several threads need outside synchronisation.
class CWiMaxConnectionParameters : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                   public ATL::CComCoClass<CWiMaxConnectionParameters>,
                                   public ATL::ISupportErrorInfoImpl<IWiMaxConnectionParameters>,
                                   public CDiagnosticLogClientLite,
                                   public ATL::IDispatchImpl<IWiMaxConnectionParameters>,
                                   public vx::COwnObject<CWiMaxConnectionParameters> {
public:
    // The phone takes at most this many connection data bytes.
    static constexpr size_t kMaxConnectionData = 255;

    // IDispatch is answered through IWiMaxConnectionParameters, so scripting and early-bound
    // callers reach the same accessors. IVxOwnObject is exposed here but not by the device
    // information class.
    COM_MAP_BEGIN(CWiMaxConnectionParameters)
        COM_MAP_ENTRY(IWiMaxConnectionParameters)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxConnectionParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP get_NapId(long* value) override;
    STDMETHODIMP put_NapId(long value) override;
    STDMETHODIMP get_NapIdMask(long* value) override;
    STDMETHODIMP put_NapIdMask(long value) override;
    STDMETHODIMP get_Frequency(long* value) override;
    STDMETHODIMP put_Frequency(long value) override;
    STDMETHODIMP get_Bandwidth(long* value) override;
    STDMETHODIMP put_Bandwidth(long value) override;
    STDMETHODIMP get_ConnectionData(SAFEARRAY** data) override;
    // Takes the array by pointer, but neither replaces nor frees it.
    STDMETHODIMP put_ConnectionData(SAFEARRAY** data) override;
    STDMETHODIMP get_NspId(long* value) override;
    STDMETHODIMP put_NspId(long value) override;

    // What Connect sends.
    const std::vector<unsigned char>& ConnectionData() const { return m_connectionData; }

private:
    // Holds at most kMaxConnectionData bytes. put_ConnectionData is the only writer and checks the
    // count before it stores, so a new writer must keep that limit. The reference from
    // ConnectionData() shows later changes and is valid only while this object lives.
    std::vector<unsigned char> m_connectionData;
    long m_napId = 0;
    long m_napIdMask = 0;
    // Has to stay within the limits that put_Frequency uses, since a default is not checked by the
    // setter.
    long m_frequency = 2500000;
    long m_bandwidth = 5;
    long m_nspId = 0;
};

// Read-only for COM callers: the interface methods implemented here are getters, and the Set
// methods are plain C++ for the code that creates the object. Fill it before handing out the
// interface, as nothing guards the strings against a read during a write.
class CWiMaxDeviceInfoData : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                             public ATL::CComCoClass<CWiMaxDeviceInfoData>,
                             public ATL::ISupportErrorInfoImpl<IWiMaxDeviceInfoData>,
                             public CDiagnosticLogClientLite,
                             public ATL::IDispatchImpl<IWiMaxDeviceInfoData> {
public:
    COM_MAP_BEGIN(CWiMaxDeviceInfoData)
        COM_MAP_ENTRY(IWiMaxDeviceInfoData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxDeviceInfoData)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_InfoText1(BSTR* value) override;
    STDMETHODIMP get_InfoText2(BSTR* value) override;
    STDMETHODIMP get_DeviceAddress(BSTR* value) override;
    STDMETHODIMP get_LockNonce(BSTR* value) override;
    STDMETHODIMP get_NvmVersion(BSTR* value) override;
    STDMETHODIMP get_InfoText3(BSTR* value) override;

    // The setters copy the text, so the source buffer may go away afterwards. A text that is never
    // set reads as an empty string, not as an error.
    void SetInfoText1(const std::string& text) { m_infoText1 = text; }
    void SetInfoText2(const std::string& text) { m_infoText2 = text; }
    void SetDeviceAddress(const std::string& text) { m_deviceAddress = text; }
    void SetLockNonce(const std::string& text) { m_lockNonce = text; }
    void SetNvmVersion(const std::string& text) { m_nvmVersion = text; }
    void SetInfoText3(const std::string& text) { m_infoText3 = text; }

private:
    // Converts one of the strings below for its getter; nullTag is the location reported when
    // value is null.
    HRESULT GetText(const std::string& text, BSTR* value, const char* nullTag);

    // Kept as bytes in the ANSI code page; the conversion uses the code page of the thread that
    // calls the getter.
    std::string m_infoText1;
    std::string m_infoText2;
    std::string m_deviceAddress;
    std::string m_lockNonce;
    std::string m_nvmVersion;
    std::string m_infoText3;
};

VX_CLASS_NAME(CWiMaxConnectionParameters);
VX_CLASS_NAME(CWiMaxDeviceInfoData);
