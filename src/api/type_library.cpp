// Assembles ovraSDKLib from the pieces of the interface families and the class list.
#include "api/type_library.h"

#include "api/classes.h"
#include "api/library_piece.h"

namespace ovra {
namespace {

// Fills one library description by running the piece function of each interface family over it and
// then appending the class list; the accessor at the end keeps the result in a function-local
// static, so callers share one object.
TypeLibrary BuildLibrary() {
  TypeLibrary library;
  library.name = "ovraSDKLib";
  library.libid = kOvraSdkLibId;
  library.major_version = 1;
  library.minor_version = 0;
  for (auto add_piece : {AddRootPiece, AddDisplayPiece, AddConnectedDisplaysPiece,
                         AddInformationPiece, AddUtilitiesPiece, AddConfigurationPiece,
                         AddColorPiece, AddLinksPiece, AddPowerPiece, AddD3DPiece, AddVideoPiece}) {
    add_piece(library);
  }
  for (const ClassInfo& info : kClassList) {
    library.classes.push_back({info.name, info.clsid, info.default_interface});
  }
  return library;
}

}  // namespace

const TypeLibrary& OvraSdkTypeLibrary() {
  static const TypeLibrary library = BuildLibrary();
  // Comes after library because registration takes its address; the comma expression only gives
  // the static a value, so registration runs once.
  static const bool registered = (RegisterTypeLibrary(&library), true);
  (void)registered;
  return library;
}

}  // namespace ovra
