// IRecordInfo: what the runtime knows of a record type (its GUID, size and
// fields), so that arrays and variants can create, copy and clear records.
#pragma once

#include "com/unknown.h"
#include "com/variant.h"

namespace ovra {

struct RecordDescription;

struct IRecordInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{0000002F-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT RecordInit(void* record) = 0;
  virtual HRESULT RecordClear(void* record) = 0;
  virtual HRESULT RecordCopy(const void* source, void* dest) = 0;
  virtual HRESULT GetGuid(GUID* guid) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetSize(ULONG* size) = 0;
  // Reads a field by name into a new VARIANT (a copy the caller clears).
  virtual HRESULT GetField(const void* record, LPCOLESTR field, VARIANT* value) = 0;
  // Writes a field by name, coercing value to the field's type.
  virtual HRESULT PutField(void* record, LPCOLESTR field, const VARIANT* value) = 0;
  virtual BOOL IsMatchingType(IRecordInfo* other) = 0;
  virtual void* RecordCreate() = 0;
  virtual HRESULT RecordDestroy(void* record) = 0;
  // The type library's description of the record (field names, offsets, types).
  virtual const RecordDescription* Description() = 0;

 protected:
  ~IRecordInfo() = default;
};

// Record information for a described record; the description must outlive it
// (descriptions are static tables of the type library).
HRESULT CreateRecordInfo(const RecordDescription& description, IRecordInfo** info);

}  // namespace ovra
