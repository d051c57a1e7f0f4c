// The fake object tree of the script tests.
#include "fake_tree.h"

#include "com/bstr.h"
#include "com/safearray.h"

namespace ovra {
namespace {

// Supplies in-process COM objects for the script tests to call, plus a root provider and a server
// control whose answers the test sets through public fields. A root holds a display object and a
// replaceable leaf; its other methods carry scalars, strings and arrays in and out, so a test can
// see how arguments and results travel. Root and display share the test's FakeTreeState through a
// plain pointer, so that state must outlive them. Some calls are logged there, while the server
// control logs to its own list. FakeTypeLibrary describes the root, display and leaf interfaces
// and registers them once.
class FakeLeaf : public ComObject<FakeLeaf, DispatchImpl<IFakeLeaf>> {
 public:
  static constexpr bool kLocksServer = false;
  explicit FakeLeaf(LONG red) : red_(red) {}
  HRESULT get_Red(LONG* value) override { return *value = red_, S_OK; }
  HRESULT put_Red(LONG value) override { return red_ = value, S_OK; }
  HRESULT get_Mode(FAKE_MODE* value) override { return *value = mode_, S_OK; }
  HRESULT put_Mode(FAKE_MODE value) override { return mode_ = value, S_OK; }
  HRESULT get_Name(BSTR* value) override {
    *value = BstrFromUtf8("leaf \"one\"");
    return S_OK;
  }
  HRESULT Fail() override { return E_POINTER; }
  HRESULT get_Level(ULONG* value) override { return *value = level_, S_OK; }
  HRESULT put_Level(ULONG value) override { return level_ = value, S_OK; }

 private:
  LONG red_;
  FAKE_MODE mode_ = FAKE_MODE_ON;
  ULONG level_ = 0;
};

class FakeConnectedDisplay
    : public ComObject<FakeConnectedDisplay, DispatchImpl<IConnectedDisplays>> {
 public:
  static constexpr bool kLocksServer = false;
  // The object owns its copy of the entry, so a put changes this object alone; the next
  // GetConnectedDisplays builds new objects from the state again.
  explicit FakeConnectedDisplay(FakeDisplayInfo info) : info_(std::move(info)) {}
  HRESULT get_DisplayID(ULONG* id) override { return *id = info_.id, S_OK; }
  HRESULT put_DisplayID(ULONG id) override { return info_.id = id, S_OK; }
  HRESULT get_DisplayType(OVRA_DISPLAYTYPE* type) override { return *type = info_.type, S_OK; }
  HRESULT put_DisplayType(OVRA_DISPLAYTYPE type) override { return info_.type = type, S_OK; }
  HRESULT get_Status(OVRA_DISPLAY_STATUS* status) override { return *status = info_.status, S_OK; }
  HRESULT put_Status(OVRA_DISPLAY_STATUS status) override { return info_.status = status, S_OK; }
  HRESULT get_DisplayModel(BSTR* model) override {
    *model = BstrFromUtf8(info_.model);
    return S_OK;
  }
  HRESULT get_DisplaySerialNumber(BSTR* serial) override {
    *serial = info_.serial.empty() ? nullptr : BstrFromUtf8(info_.serial);
    return S_OK;
  }

 private:
  FakeDisplayInfo info_;
};

class FakeDisplay : public ComObject<FakeDisplay, DispatchImpl<IFakeDisplay>> {
 public:
  static constexpr bool kLocksServer = false;
  explicit FakeDisplay(FakeTreeState* state) : state_(state) {}
  HRESULT GetConnectedDisplays(SAFEARRAY** displays) override {
    state_->calls.push_back("GetConnectedDisplays");
    if (state_->connected_displays_fail) {
      // The failure shows in the error mask: the call still succeeds and *displays is left
      // unwritten. The bit is ORed in so that bits a test set beforehand stay, and it remains set
      // for later get_Error reads.
      state_->display_error |= 1;
      return S_OK;
    }
    *displays = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(state_->displays.size()));
    for (LONG i = 0; i < static_cast<LONG>(state_->displays.size()); ++i) {
      auto display =
          MakeComObject<FakeConnectedDisplay>(state_->displays[static_cast<std::size_t>(i)]);
      // SafeArrayPutElement takes an interface pointer itself, not its address, and adds a
      // reference, so the element outlives the local ComPtr. The cast matters because the
      // parameter is a void pointer and converts nothing.
      SafeArrayPutElement(*displays, &i, static_cast<IDispatch*>(display.Get()));
    }
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return *error = state_->display_error, S_OK; }
  HRESULT GetEDID(ULONG display_id, ULONG block, SAFEARRAY** edid) override {
    if (display_id != 0x30200) return E_POINTER;
    *edid = SafeArrayCreateVector(VT_UI1, 0, 8);
    // The last byte is the low byte of block, so a caller can see which block was asked for: 2
    // ends the array with 02, and 256 wraps to 00.
    const BYTE header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<BYTE>(block)};
    for (LONG i = 0; i < 8; ++i) SafeArrayPutElement(*edid, &i, &header[i]);
    return S_OK;
  }

 private:
  FakeTreeState* state_;
};

class FakeRoot : public ComObject<FakeRoot, DispatchImpl<IFakeRoot>> {
 public:
  static constexpr bool kLocksServer = false;
  // Relies on ComPtr taking its own reference from a raw pointer, since the temporary from
  // MakeComObject drops its reference when the initializer ends. The first leaf starts with Red 5.
  explicit FakeRoot(FakeTreeState* state)
      : state_(state), display_(MakeComObject<FakeDisplay>(state).Get()), leaf_(MakeFakeLeaf(5)) {}

  HRESULT get_Display(IFakeDisplay** display) override { return display_.CopyTo(display); }
  HRESULT get_Leaf(IFakeLeaf** leaf) override {
    // The fresh leaf has Red 0, not the 5 of the constructor, and stays in the slot, so later
    // reads give the same object.
    if (!leaf_) leaf_ = MakeFakeLeaf(0);  // a null put empties the slot; a read makes a fresh one
    return leaf_.CopyTo(leaf);
  }
  HRESULT putref_Leaf(IFakeLeaf* leaf) override {
    state_->calls.push_back(leaf ? "putref_Leaf(object)" : "putref_Leaf(null)");
    leaf_ = ComPtr<IFakeLeaf>(leaf);
    return S_OK;
  }
  HRESULT Sum(SAFEARRAY* bytes, ULONG* total) override {
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(bytes, &vt);
    // The elements are read into a single BYTE below, so a wider element type would write past it.
    // vt starts as VT_EMPTY, so an array whose type cannot be read is refused too.
    if (vt != VT_UI1) return E_INVALIDARG;
    *total = 0;
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayElementCount(bytes)); ++i) {
      BYTE b = 0;
      SafeArrayGetElement(bytes, &i, &b);
      *total += b;
    }
    return S_OK;
  }
  HRESULT Double(SAFEARRAY** values) override {
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayElementCount(*values)); ++i) {
      ULONG v = 0;
      SafeArrayGetElement(*values, &i, &v);
      v *= 2;
      SafeArrayPutElement(*values, &i, &v);
    }
    return S_OK;
  }
  HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* supported) override {
    *supported = display_id == 0x30200 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Corner(SAFEARRAY* grid, LONG* value) override {
    if (SafeArrayGetDim(grid) != 2) return E_INVALIDARG;
    // The row index comes first, so [[1, 2], [3, 4]] answers 2, and an array built with its
    // dimensions swapped would answer 3.
    const LONG indices[2] = {0, 1};  // first row, second column
    return SafeArrayGetElement(grid, indices, value);
  }
  HRESULT Join(SAFEARRAY* words, BSTR* joined) override {
    std::string text;
    for (LONG i = 0; i < static_cast<LONG>(SafeArrayElementCount(words)); ++i) {
      BSTR word = nullptr;
      // For a BSTR element this hands out a new copy, which the loop must free. The words a and b
      // give a+b.
      SafeArrayGetElement(words, &i, &word);
      if (i) text += "+";
      text += Utf8FromBstr(word);
      SysFreeString(word);
    }
    *joined = BstrFromUtf8(text);
    return S_OK;
  }
  HRESULT GetPair(ULONG seed, LONG* first, LONG* second) override {
    *first = static_cast<LONG>(seed) + 1;
    *second = static_cast<LONG>(seed) + 2;
    return S_OK;
  }
  HRESULT Children(SAFEARRAY** leaves) override {
    *leaves = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
      auto leaf = MakeFakeLeaf(i);
      SafeArrayPutElement(*leaves, &i, static_cast<IDispatch*>(leaf.Get()));
    }
    return S_OK;
  }
  HRESULT Matrix(SAFEARRAY** values) override {
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    *values = SafeArrayCreate(VT_R8, 2, bounds);
    for (LONG r = 0; r < 2; ++r) {
      for (LONG c = 0; c < 3; ++c) {
        const LONG indices[2] = {r, c};
        double v = r * 10 + c + 0.5;
        SafeArrayPutElement(*values, indices, &v);
      }
    }
    return S_OK;
  }
  HRESULT get_Label(ULONG index, BSTR* label) override {
    if (index >= 4) return DISP_E_BADINDEX;
    *label = BstrFromUtf8(labels_[index]);
    return S_OK;
  }
  HRESULT put_Label(ULONG index, BSTR label) override {
    if (index >= 4) return DISP_E_BADINDEX;
    labels_[index] = Utf8FromBstr(label);
    return S_OK;
  }
  HRESULT VarType(VARIANT value, LONG* vt) override {
    *vt = value.vt;
    // The dimension count goes above the 16-bit type: a one-dimensional byte array gives 0x12011,
    // a two-dimensional VT_I4 array 0x22003. A null array keeps its plain type.
    if ((value.vt & VT_ARRAY) && value.parray)
      *vt |= static_cast<LONG>(SafeArrayGetDim(value.parray)) << 16;
    return S_OK;
  }
  HRESULT Increment(LONG* counter) override {
    ++*counter;
    return S_OK;
  }
  HRESULT Nothing() override {
    state_->calls.push_back("Nothing");
    return S_OK;
  }

 private:
  FakeTreeState* state_;
  ComPtr<IFakeDisplay> display_;
  ComPtr<IFakeLeaf> leaf_;
  std::string labels_[4];
};

TypeLibrary BuildFakeLibrary() {
  TypeLibrary library;
  library.name = "FakeTreeLib";
  library.libid = MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE00FF}");
  library.interfaces.push_back(&DescribeInterface<IFakeRoot>());
  library.interfaces.push_back(&DescribeInterface<IFakeDisplay>());
  library.interfaces.push_back(&DescribeInterface<IFakeLeaf>());
  library.enums.push_back(&DescribeEnum<FAKE_MODE>());
  library.enums.push_back(&DescribeEnum<FAKEDISPLAY_ERROR_CODES>());
  return library;
}

}  // namespace

ComPtr<IFakeRoot> MakeFakeRoot(FakeTreeState* state) {
  return ComPtr<IFakeRoot>(MakeComObject<FakeRoot>(state).Get());
}

ComPtr<IFakeLeaf> MakeFakeLeaf(LONG red) {
  return ComPtr<IFakeLeaf>(MakeComObject<FakeLeaf>(red).Get());
}

const TypeLibrary& FakeTypeLibrary() {
  static const TypeLibrary library = BuildFakeLibrary();
  // Statics in a function initialize in order on the first call, so library is complete here. The
  // comma makes the registration a bool initializer, which runs once.
  static const bool registered = (RegisterTypeLibrary(&library), true);
  (void)registered;
  return library;
}

HRESULT FakeRootProvider::CreateRoot(IDispatch** root) {
  if (FAILED(root_failure)) return root_failure;
  ++roots_created;
  *root = MakeFakeRoot(state_).Detach();
  return S_OK;
}

HRESULT FakeRootProvider::CreateInstance(REFCLSID clsid, IDispatch** object) {
  // Logged before the failure check, so refused requests appear too. The leaf made below has Red
  // 7, which tells it from the root's first leaf with 5.
  instances.push_back(clsid);
  if (FAILED(root_failure)) return root_failure;
  // Every registered class stands in as a leaf here.
  *object = MakeFakeLeaf(7).Detach();
  return S_OK;
}

HRESULT FakeServerControl::StatusLines(std::vector<std::string>* out) {
  calls.push_back("StatusLines");
  if (FAILED(failure)) return failure;
  *out = lines;
  return S_OK;
}

HRESULT FakeServerControl::Info(bool start, script::ServerInfo* out) {
  if (start) calls.push_back("Info");
  if (FAILED(failure)) return failure;
  // Without start, only a connected server answers; with start, connected is neither checked nor
  // set. A set failure wins over both.
  if (!start && !connected) return RPC_E_DISCONNECTED;
  *out = info;
  return S_OK;
}

std::string FakeServerControl::LastFailure() const { return last_failure; }

HRESULT FakeServerControl::PostOkCommand() {
  calls.push_back("PostOkCommand");
  return failure;
}

HRESULT FakeServerControl::Notify(script::ServerNotification notification) {
  calls.push_back(notification == script::ServerNotification::kDeviceChange
                      ? "Notify(device-change)"
                      : "Notify(display-change)");
  return failure;
}

}  // namespace ovra
