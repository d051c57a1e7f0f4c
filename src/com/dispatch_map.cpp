// GetIDsOfNames and Invoke over a dispatch map, and the description built from it.
#include "com/dispatch_rows.h"
#include "com/result.h"

namespace ovra {
namespace dispatch_detail {

// Serves late-bound calls from a table of rows: a name is looked up to give a DISPID, and Invoke
// then uses a DISPID and its flags to pick the row whose thunk makes the call on self. The same
// rows fill an interface description through their describe thunks. CoerceArray converts a
// SAFEARRAY to another element type; when the type already matches it succeeds with *converted
// null, so the caller must then go on using its source.
HRESULT CoerceArray(SAFEARRAY* source, VARTYPE element, SAFEARRAY** converted) {
  *converted = nullptr;
  VARTYPE given = VT_EMPTY;
  OVRA_TRY(SafeArrayGetVartype(source, &given));
  if (given == element) return S_OK;
  // The source stays the caller's: it is only borrowed by this VARIANT.
  VARIANT borrowed;
  VariantInit(&borrowed);
  borrowed.vt = static_cast<VARTYPE>(VT_ARRAY | given);
  borrowed.parray = source;
  Variant result;
  // result owns the converted array until Detach, so a failed conversion returns with *converted
  // still null.
  OVRA_TRY(VariantChangeType(result.Get(), &borrowed, 0, static_cast<VARTYPE>(VT_ARRAY | element)));
  *converted = result.Detach().parray;
  return S_OK;
}

}  // namespace dispatch_detail

// Returns a reference to storage itself, so storage must outlive every use of the description;
// BindingOf passes a static one.
const InterfaceDescription& BuildInterfaceDescription(std::string_view name, REFIID iid,
                                                      std::span<const DispatchEntry> entries,
                                                      InterfaceDescription* storage) {
  storage->name = name;
  storage->iid = iid;
  storage->members.clear();
  for (const DispatchEntry& entry : entries) {
    MemberDescription member;
    entry.describe(entry, &member);
    storage->members.push_back(std::move(member));
  }
  return *storage;
}

HRESULT DispatchGetIDsOfNames(std::span<const DispatchEntry> entries, LPOLESTR* names, UINT count,
                              DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  // Done before the lookup so that an unknown member leaves no stale ids, and so the parameter
  // loop can recognise a name that matched nothing.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  std::string member_name = Utf8FromUtf16(names[0] ? std::u16string_view(names[0]) : u"");
  const DispatchEntry* found = nullptr;
  for (const DispatchEntry& entry : entries) {
    if (NamesEqual(entry.name, member_name)) {
      found = &entry;
      break;
    }
  }
  if (!found) return DISP_E_UNKNOWNNAME;
  ids[0] = found->dispid;
  // Parameter names map to their positions.
  HRESULT hr = S_OK;
  // With the GetEDID row shown in dispatch_rows.h, the names GetEDID and Block give ids 2 and 1.
  // An unmatched name sets the error but does not end the loop, so later names still get their
  // positions.
  for (UINT i = 1; i < count; ++i) {
    std::string param = Utf8FromUtf16(names[i] ? std::u16string_view(names[i]) : u"");
    for (std::size_t k = 0; k < found->note_count; ++k) {
      if (NamesEqual(found->notes[k].name, param)) ids[i] = static_cast<DISPID>(k);
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// The kind is part of the key because a property's get and put rows can share one DISPID.
const DispatchEntry* FindEntry(std::span<const DispatchEntry> entries, DISPID dispid,
                               MemberKind kind) {
  for (const DispatchEntry& entry : entries) {
    if (entry.dispid == dispid && entry.kind == kind) return &entry;
  }
  return nullptr;
}

// The row that serves a call with these flags: a method call may also read a
// (parameterized) property, and a put falls back to a put-by-reference row and
// the other way round.
const DispatchEntry* SelectEntry(std::span<const DispatchEntry> entries, DISPID dispid,
                                 WORD flags) {
  const DispatchEntry* entry = nullptr;
  // Tested before DISPATCH_PROPERTYPUT, so a call carrying both flags tries the by-reference row
  // first.
  if (flags & DISPATCH_PROPERTYPUTREF) {
    entry = FindEntry(entries, dispid, MemberKind::kPropertyPutRef);
    if (!entry) entry = FindEntry(entries, dispid, MemberKind::kPropertyPut);
  } else if (flags & DISPATCH_PROPERTYPUT) {
    entry = FindEntry(entries, dispid, MemberKind::kPropertyPut);
    if (!entry) entry = FindEntry(entries, dispid, MemberKind::kPropertyPutRef);
  } else {
    if (flags & DISPATCH_METHOD) entry = FindEntry(entries, dispid, MemberKind::kMethod);
    // Reached with DISPATCH_METHOD only when no method row matched, so a method wins over a
    // property get.
    if (!entry && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) {
      entry = FindEntry(entries, dispid, MemberKind::kPropertyGet);
    }
  }
  return entry;
}

}  // namespace

HRESULT DispatchInvoke(std::span<const DispatchEntry> entries, void* self, DISPID dispid,
                       REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       UINT* arg_err) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS empty;
  if (!params) params = &empty;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  const DispatchEntry* entry = SelectEntry(entries, dispid, flags);
  if (!entry) return DISP_E_MEMBERNOTFOUND;

  bool is_put =
      entry->kind == MemberKind::kPropertyPut || entry->kind == MemberKind::kPropertyPutRef;
  if (params->cNamedArgs > 0) {
    // The only named argument automation passes is the value of a put.
    bool put_value = is_put && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                     params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!put_value) return DISP_E_NONAMEDARGS;
  }
  if (result) VariantInit(result);
  return entry->invoke(self, *entry, InvokeCall{params, result, arg_err});
}

}  // namespace ovra
