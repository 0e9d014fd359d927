// The phone's local Bluetooth module: transmitter, DUT, test and sleep modes, BER tests,
// self-tests, module state, device addresses and connections. "sos" phones get HCI commands
// through the test server's tunnel (resource 0x58), "zos" phones requests of the Bluetooth
// server (resource 0xD7); which one is the chip and operating-system variant of the product
// configuration.
#pragma once

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/onceslot.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_indicationclient.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CBluetoothLocals;
VX_CLASS_NAME(CBluetoothLocals);

// The connection point of IBluetoothLocalsEvents; nothing is ever fired on it.
template <class T>
class CProxy_IBluetoothLocalsEvents : public ATL::IConnectionPointImpl<T, &DIID_IBluetoothLocalsEvents> {
};

class CBluetoothLocals
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CBluetoothLocals, &CLSID_BluetoothLocals>,
      public ATL::ISupportErrorInfoImpl<IBluetoothLocals, IBluetoothLocals2, IBluetoothLocals3, IBluetoothLocals4,
                                        IBluetoothLocals5, IBluetoothLocals6>,
      public ATL::IConnectionPointContainerImpl<CBluetoothLocals>,
      public CProxy_IBluetoothLocalsEvents<CBluetoothLocals>,
      public CProductApiFeature<CBluetoothLocals>,
      public CSecurityCheckClientImpl<CBluetoothLocals>,
      public CProductDetectionClientImpl<CBluetoothLocals>,
      public ATL::IDispatchImpl<IBluetoothLocals>,
      public ATL::IDispatchImpl<IBluetoothLocals2>,
      public ATL::IDispatchImpl<IBluetoothLocals3>,
      public ATL::IDispatchImpl<IBluetoothLocals4>,
      public ATL::IDispatchImpl<IBluetoothLocals5>,
      public ATL::IDispatchImpl<IBluetoothLocals6>,
      public Ozm::Communication::CStreamCallback,
      public CIndicationClientImpl<CBluetoothLocals, 0> {
public:
    // A failing registration or indication subscription is the hand-over's result.
    static constexpr bool kHandOverReturnsInitializeFailure = true;

    COM_MAP_BEGIN(CBluetoothLocals)
        COM_MAP_ENTRY_AS(IDispatch, IBluetoothLocals)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_ENTRY(IBluetoothLocals)
        COM_MAP_ENTRY(IBluetoothLocals2)
        COM_MAP_ENTRY(IBluetoothLocals3)
        COM_MAP_ENTRY(IBluetoothLocals4)
        COM_MAP_ENTRY(IBluetoothLocals5)
        COM_MAP_ENTRY(IBluetoothLocals6)
        COM_MAP_CHAIN(CProductApiFeature<CBluetoothLocals>)
    COM_MAP_END()

    CONNECTION_POINT_MAP_BEGIN(CBluetoothLocals)
        CONNECTION_POINT_ENTRY(CProxy_IBluetoothLocalsEvents<CBluetoothLocals>)
    CONNECTION_POINT_MAP_END()

    CBluetoothLocals();
    ~CBluetoothLocals() override;
    void FinalRelease();

    void InitializeFeature() override;

    // The object's own operations, in this order, called through the object.
    virtual HRESULT MapTunnelStatus(unsigned char status);
    virtual HRESULT SetSleepMode();
    virtual HRESULT EnterDUTMode();
    virtual HRESULT SetTestMode();
    virtual HRESULT DetectVariant();
    virtual HRESULT PnsMediaActivate();
    virtual HRESULT EnsurePnsMediaActive();
    virtual HRESULT WriteScanEnable();
    virtual HRESULT SetEventFiltter();
    virtual HRESULT SetEventMask();
    virtual HRESULT EnableDUTMode();

    // IBluetoothLocals .. IBluetoothLocals6
    STDMETHODIMP GetOperationMode(long* mode) override;
    STDMETHODIMP SetOperationMode(long mode) override;
    STDMETHODIMP GetScanMode(long* mode) override;
    STDMETHODIMP SetScanMode(long mode) override;
    STDMETHODIMP GetChannel(long* channel) override;
    STDMETHODIMP SetChannel(long channel) override;
    STDMETHODIMP SetTxState(long first, long second, long third) override;
    STDMETHODIMP SetRxState(long first, long second) override;
    STDMETHODIMP SetTxParam(long first, long second) override;
    STDMETHODIMP StartBerTest(BSTR address, long count, long third, long fourth, long fifth) override;
    STDMETHODIMP GetBerTestResults(IBtBerTestResults** results) override;
    STDMETHODIMP ReadDeviceAddress(BSTR* address) override;
    STDMETHODIMP QueryDeviceAddress(BSTR* address) override;
    STDMETHODIMP SetDeviceAddress(BSTR address) override;
    STDMETHODIMP PresetProductInfo(BSTR info) override;
    STDMETHODIMP ReadProductInfo(BSTR* info) override;
    STDMETHODIMP WriteProductInfo(BSTR info) override;
    STDMETHODIMP GetUseTraceUart(long* value) override;
    STDMETHODIMP SetUseTraceUart(long value) override;
    STDMETHODIMP ReadSoftwareInfo(BSTR* info) override;
    STDMETHODIMP GetSelftestNames(VARIANT* names) override;
    STDMETHODIMP PerformSelftests(IBtSelftests** results) override;
    STDMETHODIMP PerformSelftestsKind18(IBtSelftests** results) override;
    STDMETHODIMP StartDeviceDiscovery(long timeoutMs) override;
    STDMETHODIMP WriteEepromData(long address, VARIANT data) override;
    STDMETHODIMP ReadEepromData(long address, long count, VARIANT* data) override;
    STDMETHODIMP SetRfOff(long value) override;
    STDMETHODIMP OpenConnection(long first, long second, BSTR third, BSTR fourth) override;
    STDMETHODIMP CloseConnection() override;
    STDMETHODIMP put_Variant(long variant) override;
    STDMETHODIMP get_Variant(long* variant) override;
    STDMETHODIMP WriteDeviceAddress(BSTR address) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP WaitForBtModuleInitialized(long timeoutMs, IBtModuleStateInfo** state) override;

    // The indication stream's callback (station library's thread); acts on nothing.
    void OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind) override;
    // The host's indication events (host's thread): the module-initialised indication.
    void OnIndicationMsg(VARIANT message, long resource);

    // Both product-detection events.
    void OnProductEvent1(bool flag1, bool flag2, bool flag3, IUnknown* product, long value) override;
    void OnProductEvent2(bool flag1, bool flag2, bool flag3, IUnknown* product, long value) override;

private:
    using CMessage = Ozm::Communication::CMessage;
    using CStream = Ozm::Communication::CStream;

    // Variant selection.
    HRESULT DetectBluetoothVariant();
    HRESULT ReadBluetoothConfiguration();
    HRESULT ReadProductApiBluetoothConfiguration();
    // Reads the operating-system and chip keys from `node` and sets the flags and the chip.
    HRESULT ReadVariantKeys(IVxConfigurationNode* node, const std::wstring& osPath, const std::wstring& chipPath);
    void SetVariantFlags(long variant);
    void OnProductEvent(IUnknown* product);
    void StoreProductType(BSTR productType);
    std::wstring ProductType();

    // Requests: the object's transaction byte in byte 8, then the bytes from byte 9.
    void BuildRequest(CMessage& request, unsigned char resource, const unsigned char* bytes, unsigned int count);
    void BuildRequest(CMessage& request, unsigned char resource, std::initializer_list<unsigned char> bytes);
    // The HCI tunnel request carrying `hci` in a sub-block of `subBlockLength` bytes, with
    // `trailing` zero bytes after it.
    void BuildTunnelRequest(CMessage& request, const unsigned char* hci, unsigned int hciLength,
                            unsigned int subBlockLength, unsigned int trailing = 0);
    void BuildTunnelRequest(CMessage& request, std::initializer_list<unsigned char> hci, unsigned int subBlockLength,
                            unsigned int trailing = 0);
    void Exchange(CStream& stream, CMessage& request, CMessage& reply, const char* location);

    // The common reply checks.
    HRESULT CheckTunnelReply(CMessage& request, CMessage& reply);
    HRESULT CheckEventReply(CStream& stream, CMessage& request, CMessage& reply);
    HRESULT CheckServerReply(CMessage& request, CMessage& reply, unsigned char replyId, bool commonErrorFirst = false);
    // A reply that is not the expected one: the server's common error, else `hr` (with the three
    // inserts when `withInserts`).
    HRESULT ForeignReply(CMessage& request, CMessage& reply, HRESULT hr, bool withInserts);
    HRESULT ReplyError(HRESULT hr, CMessage& request, CMessage& reply);
    HRESULT CommonErrorReply();

    // The variant test of the operations for one variant or for the zos variants.
    HRESULT RequireTunnelVariant();
    HRESULT RequireZosVariant();
    // Server request to resource 0xD7 and its check.
    HRESULT ServerExchange(std::initializer_list<unsigned char> bytes, unsigned char replyId);
    HRESULT PnsMediaDeactivate();
    // An HCI command through the tunnel, judged by the chip's event.
    HRESULT HciEventCommand(std::initializer_list<unsigned char> hci, unsigned int subBlockLength,
                            unsigned int trailing = 0);

    // BER test, self-tests, module state.
    HRESULT CheckBerReply(CMessage& request, CMessage& reply, unsigned int tunnelMinimum, unsigned int serverMinimum);
    HRESULT RunSelftests(unsigned char kind, IBtSelftests** results);
    HRESULT GetBtModuleState();

    // Addresses and connections.
    HRESULT ReadAddressSos(CStream& stream, BSTR* address);
    HRESULT ReadAddressZos(CStream& stream, BSTR* address);
    HRESULT SendCreateConnection(long first, long second, BSTR third, BSTR fourth);
    HRESULT SendCreateAudioLink();
    HRESULT SendCloseAudioLink();
    HRESULT SendCloseConnection();
    // A connection reply: id 0x0A, `subId` in byte 12, byte 13 by the connection status table
    // (or, for audio links, non-zero), then the server status.
    HRESULT CheckConnectionReply(unsigned char subId, CMessage& request, CMessage& reply, bool statusTable);
    HRESULT ConnectionExchange(CMessage& request, CMessage& reply);

    // Device-address write.
    ATL::CComPtr<IVxAddressWriteService> AddressWriteService();
    HRESULT HeldReplyError(HRESULT hr, const Ozm::Communication::ByteVector& request,
                           const Ozm::Communication::ByteVector& reply);

    std::atomic<long> m_variant{0};
    std::atomic<long> m_operationMode{0};
    std::atomic<long> m_berParameterMaximum{99};
    std::atomic<unsigned short> m_selftestMask{0x000F};
    const unsigned char m_vendorOpcode[2] = {0x00, 0xFC};
    const unsigned char m_vendorPrefix = 0xF3;
    std::atomic<unsigned long> m_transactionCounter{0};
    std::atomic<bool> m_zos{false};
    std::atomic<bool> m_ti{false};
    std::atomic<bool> m_pnsMediaActive{false};
    std::atomic<bool> m_variantGiven{false};
    std::atomic<bool> m_configurationRequired{false};

    // Under the object's critical section: written on the host's thread, read by callers.
    std::wstring m_productType;
    std::wstring m_chip;

    // Connection state; the address under the object's critical section.
    std::atomic<long> m_connectionHandle{-1};
    std::atomic<long> m_audioLinkHandle{-1};
    std::wstring m_remoteAddress;

    // The module state last read.
    std::atomic<long> m_moduleStatus{0};
    std::atomic<long> m_moduleState{1};
    std::atomic<long> m_resetReason{0};
    std::atomic<long> m_initFailReason{0};

    // The host's address-write service, asked for once.
    vx::COnceSlot<ATL::CComPtr<IVxAddressWriteService>> m_addressWriteService;

    std::unique_ptr<CStream> m_indicationStream;
    ATL::CComPtr<IVxIndicationSource> m_indicationSource;
    HANDLE m_moduleInitialized = nullptr;
};
