// CDataChannel and its children CAux and CBus: raw AUX and I2C transfers to a
// display's side channels. Configuration properties persist between calls and
// Error bits accumulate; no member clears them. (CMCCS is in mccs.h.)
#pragma once

#include "api/data_channel.h"
#include "com/object.h"
#include "driver_abi/data_channel_records.h"
#include "feature/feature_object.h"

namespace ovra {

class CDataChannel : public ComObject<CDataChannel, DispatchImpl<IDataChannel>> {
 public:
  HRESULT get_Aux(IAux** aux) override { return aux_.Get(aux); }
  HRESULT put_Aux(IAux* aux) override { return aux_.Put(aux); }
  HRESULT get_Bus(IBus** bus) override { return bus_.Get(bus); }
  HRESULT put_Bus(IBus* bus) override { return bus_.Put(bus); }
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_MCCS(IMCCS** mccs) override { return mccs_.Get(mccs); }
  HRESULT put_MCCS(IMCCS* mccs) override { return mccs_.Put(mccs); }

 private:
  ChildSlot<IAux> aux_{ClassIdOf("Aux")};
  ChildSlot<IBus> bus_{ClassIdOf("Bus")};
  ChildSlot<IMCCS> mccs_{ClassIdOf("MCCS")};
};

class CAux : public ComObject<CAux, DispatchImpl<IAux>> {
 public:
  HRESULT put_DeviceID(ULONG device_id) override { return Keep(device_id_, device_id); }
  HRESULT put_OperationType(AUX_OPERATION_TYPE operation) override {
    return Keep(operation_, operation);
  }
  HRESULT put_Address(ULONG address) override { return Keep(address_, address); }
  HRESULT get_Error(ULONG* error) override { return HandOut(error_, error); }
  HRESULT Read(SAFEARRAY** data) override;
  HRESULT Write(SAFEARRAY* data) override;
  HRESULT put_Size(ULONG size) override { return Keep(size_, size); }

 private:
  // The transfers with their own results (E_FAIL for a refusal), which the
  // client does not see.
  HRESULT ReadTransfer(SAFEARRAY** data);
  HRESULT WriteTransfer(SAFEARRAY* data);
  // The address check of the operation type; false (and the bit) when refused.
  bool CheckAddress(bool write);
  AuxTransferRecord AddressedRecord() const;

  ULONG device_id_ = 0;
  AUX_OPERATION_TYPE operation_ = UNKNOWN_OPERATION;
  ULONG address_ = 0;
  ULONG size_ = 0;
  ULONG error_ = 0;
};

class CBus : public ComObject<CBus, DispatchImpl<IBus>> {
 public:
  HRESULT put_DeviceID(ULONG device_id) override { return Keep(device_id_, device_id); }
  HRESULT put_OperationType(BUS_OPERATION_TYPE operation) override {
    return Keep(operation_, operation);
  }
  HRESULT put_Address(ULONG address) override { return Keep(address_, address); }
  HRESULT put_SubAddress(ULONG sub_address) override { return Keep(sub_address_, sub_address); }
  HRESULT put_Indexing(BUS_INDEXING indexing) override { return Keep(indexing_, indexing); }
  HRESULT Read(SAFEARRAY** data) override;
  HRESULT Write(SAFEARRAY* data) override;
  HRESULT get_Error(ULONG* error) override { return HandOut(error_, error); }
  HRESULT WriteRead(SAFEARRAY** data) override;
  HRESULT put_NumberOfBytesToRead(ULONG count) override { return Keep(read_count_, count); }
  HRESULT put_NumberOfBytesToWrite(ULONG count) override { return Keep(write_count_, count); }
  // Not an automation property: 1 (the default) or 2 are accepted by transfers.
  virtual HRESULT put_BusType(ULONG bus_type) { return Keep(bus_type_, bus_type); }

 private:
  // The checks shared by both directions, in order; E_FAIL (and the bit) on refusal.
  HRESULT Check(BUS_OPERATION_TYPE wanted, ULONG count);
  // A transfer record addressed as configured, without counts or data.
  I2CTransferRecord AddressedRecord() const;

  ULONG device_id_ = 0;
  BUS_OPERATION_TYPE operation_ = BUS_UNKNOWN_OPERATION;
  ULONG address_ = 0;
  ULONG sub_address_ = 0;
  ULONG read_count_ = 0;
  ULONG write_count_ = 0;
  ULONG bus_type_ = 1;
  BUS_INDEXING indexing_ = BUS_INDEXING_UNKNOWN;
  ULONG error_ = 0;
};

// The I2C addresses no transfer may reach (8-bit form).
bool IsRefusedI2CAddress(ULONG address);
// Whether `size` bytes at `address` touch a DisplayPort AUX range closed to
// native transfers (32-bit arithmetic, as the driver computes it), or reach
// past the 20-bit address space (counted without wrapping).
bool IsRefusedAuxRange(ULONG address, ULONG size);

}  // namespace ovra
