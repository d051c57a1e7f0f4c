// Interfaces written once: the member list form.
#pragma once

// An interface is written once, as the list of its members in vtable
// (contract) order, one row each (the lines of the #define end in a
// backslash, left out here):
//
//   #define OVRA_IDISPLAYCOLOR_MEMBERS(MEMBER)
//     /* Curves, then hue ... */
//     MEMBER(Method, Get, (ULONG display_id), 1, "Get", Arg("DisplayID"))
//     MEMBER(PropGet, get_Curves, (IColorCurves** curves), 4, "Curves")
//
// A row is MEMBER(Row, name, (parameters), row arguments...): the dispatch row
// kind (Method, PropGet, PropPut, PropPutRef, ErrorGet; com/dispatch_rows.h),
// the C++ member name, its parameters, then the row's DISPID, dispatch name
// and parameter notes. From the list come
// - the pure virtual members: OVRA_DECLARE_MEMBERS(list) in the struct;
// - the dispatch rows, and from them the type library piece and Python's copy
//   of it: OVRA_DISPATCH_MAP(I, OVRA_DISPATCH_ROWS(list)) in the family's unit;
// - the test fakes' overrides: OVRA_FAKE_MEMBERS(list) (tests/support).
// An interface without dispatch rows (internal, reached through its vtable
// only) writes `Internal` as the row kind and no row arguments.
// Every name is written out in its row, so grep finds the definition. The
// lists are kept out of clang-format, which reads `A** b` in a macro argument
// as a product.
#define OVRA_DECLARE_MEMBERS(MEMBERS) MEMBERS(OVRA_DECLARE_MEMBER_)
#define OVRA_DECLARE_MEMBER_(Row, name, parameters, ...) virtual HRESULT name parameters = 0;
