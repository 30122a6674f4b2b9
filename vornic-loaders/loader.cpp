/*
 * Maps each Loader kind to its display name.
 */
#include "vornic-loaders/loader.h"

namespace vornic::loaders {

std::string_view loader_name(Loader loader) {
  switch (loader) {
    case Loader::Fabric: return "Fabric";
    case Loader::NeoForge: return "NeoForge";
    case Loader::Optifine: return "Optifine";
    case Loader::Quilt: return "Quilt";
    case Loader::Vanilla: return "Vanilla";
    case Loader::Forge: return "Forge";
    case Loader::VornicUpdater: return "VornicUpdater";
  }
  // Reached only for a value outside the enumerators, which then reads as Vanilla.
  return "Vanilla";
}

}  // namespace vornic::loaders
