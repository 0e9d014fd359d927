// The value objects of the Lum3/Fen4 transmitter: the 176-byte TX tuning block with typed access
// to its fields, the three TX gains and the two power-calibration results. They keep no log:
// a failure is reported with its text as COM error information only.
#pragma once

#include <cstddef>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/ownobject.h"
#include "vx_noncellularwireless.h"

namespace vx {
namespace wlan {
constexpr std::size_t kLum3Fen4TuningBlockSize = 176;
constexpr unsigned char kLum3Fen4TuningSubBlockId = 0x6E;
}  // namespace wlan
}  // namespace vx

// The 23 properties in slot order: VALUE(n) for a plain one, INDEXED(n) for one with an index.
#define VX_LUM3FEN4_TUNING_FIELDS(VALUE, INDEXED) \
    VALUE(1) VALUE(2) VALUE(3) VALUE(4) VALUE(5) VALUE(6) INDEXED(7) INDEXED(8) VALUE(9) \
    INDEXED(10) VALUE(11) INDEXED(12) INDEXED(13) INDEXED(14) INDEXED(15) INDEXED(16) \
    INDEXED(17) INDEXED(18) INDEXED(19) VALUE(20) VALUE(21) VALUE(22) VALUE(23)

class CWlanLum3Fen4TxTuningValues : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                    public ATL::CComCoClass<CWlanLum3Fen4TxTuningValues>,
                                    public ATL::ISupportErrorInfoImpl<IWlanLum3Fen4TxTuningValues>,
                                    public ATL::IDispatchImpl<IWlanLum3Fen4TxTuningValues>,
                                    public vx::COwnObject<CWlanLum3Fen4TxTuningValues> {
public:
    using Block = unsigned char[vx::wlan::kLum3Fen4TuningBlockSize];

    COM_MAP_BEGIN(CWlanLum3Fen4TxTuningValues)
        COM_MAP_ENTRY(IWlanLum3Fen4TxTuningValues)
        COM_MAP_ENTRY_AS(IDispatch, IWlanLum3Fen4TxTuningValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    CWlanLum3Fen4TxTuningValues();

    // The block as it travels, its header bytes included.
    void GetBlock(Block& out) const;
    void SetBlock(const unsigned char* block);

#define VX_LUM3FEN4_VALUE(n)                      \
    STDMETHODIMP get_Value##n(long* value) override; \
    STDMETHODIMP put_Value##n(long value) override;
#define VX_LUM3FEN4_INDEXED_VALUE(n)                          \
    STDMETHODIMP get_Value##n(long index, long* value) override; \
    STDMETHODIMP put_Value##n(long index, long value) override;
    VX_LUM3FEN4_TUNING_FIELDS(VX_LUM3FEN4_VALUE, VX_LUM3FEN4_INDEXED_VALUE)
#undef VX_LUM3FEN4_VALUE
#undef VX_LUM3FEN4_INDEXED_VALUE

    struct Field;

private:
    HRESULT Get(const Field& field, long index, long* value) const;
    HRESULT Put(const Field& field, long index, long value);

    // Guards the block: a write may copy it while another caller sets a field.
    mutable ATL::CComAutoCriticalSection m_blockLock;
    Block m_block;
};

VX_CLASS_NAME(CWlanLum3Fen4TxTuningValues);

class CWlanLum3Fen4TxGainValues : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::CComCoClass<CWlanLum3Fen4TxGainValues>,
                                  public ATL::ISupportErrorInfoImpl<IWlanLum3Fen4TxGainValues>,
                                  public ATL::IDispatchImpl<IWlanLum3Fen4TxGainValues> {
public:
    COM_MAP_BEGIN(CWlanLum3Fen4TxGainValues)
        COM_MAP_ENTRY(IWlanLum3Fen4TxGainValues)
        COM_MAP_ENTRY_AS(IDispatch, IWlanLum3Fen4TxGainValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // Set once by the reader, before the object is handed out.
    void SetValues(double gain1, double gain2, double gain3);

    STDMETHODIMP get_Gain1(double* value) override;
    STDMETHODIMP get_Gain2(double* value) override;
    STDMETHODIMP get_Gain3(double* value) override;

private:
    double m_gain1 = 0.0;
    double m_gain2 = 0.0;
    double m_gain3 = 0.0;
};

VX_CLASS_NAME(CWlanLum3Fen4TxGainValues);

class CWlanLum3Fen4TxPowerCalibrationResults
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanLum3Fen4TxPowerCalibrationResults>,
      public ATL::ISupportErrorInfoImpl<IWlanLum3Fen4TxPowerCalibrationResults>,
      public ATL::IDispatchImpl<IWlanLum3Fen4TxPowerCalibrationResults> {
public:
    COM_MAP_BEGIN(CWlanLum3Fen4TxPowerCalibrationResults)
        COM_MAP_ENTRY(IWlanLum3Fen4TxPowerCalibrationResults)
        COM_MAP_ENTRY_AS(IDispatch, IWlanLum3Fen4TxPowerCalibrationResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // Set once by the reader, before the object is handed out.
    void SetValues(long result1, long result2);

    STDMETHODIMP get_Result1(long* value) override;
    STDMETHODIMP get_Result2(long* value) override;

private:
    long m_result1 = 0;
    long m_result2 = 0;
};

VX_CLASS_NAME(CWlanLum3Fen4TxPowerCalibrationResults);
