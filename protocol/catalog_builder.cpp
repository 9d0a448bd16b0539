/*
 * Collects table defects while rows are filed, so that a bad row neither throws nor stops the
 * rest. Defect() keeps the first message. Check() returns it before it runs CheckDataIntegrity on
 * the filled catalog, so it must run before Take() empties that catalog.
 */
#include "protocol/catalog_builder.h"

namespace vrex::protocol {

void CatalogBuilder::AddOption(ArgumentsAndFlags& entry, const std::string& path,
                               std::unique_ptr<Flag> option) {
  if (const SetUint8* levels = option->GetRequiredLevels();
      levels != nullptr && levels->HasRepeatedValue()) {
    Defect("duplicated value in SetUint8");
  }
  if (option->GetKind() == FlagKind::kCount) {
    for (const auto& [count, levels] :
         static_cast<const FlagCount&>(*option).GetCountRequiredLevels()) {
      if (levels.HasRepeatedValue()) Defect("duplicated value in SetUint8");
    }
  }
  if (option->GetKind() == FlagKind::kStringChoice &&
      static_cast<const FlagStringChoice&>(*option).GetChoices().HasRepeatedValue()) {
    Defect("duplicated value in SetString");
  }
  // A copy of the name, taken before the option is moved into the map, because the defect message
  // still needs it.
  std::string key = option->GetLongFlag();
  if (!entry.Flags.emplace(key, std::move(option)).second) {
    Defect("duplicated option '" + key + "' in '" + path + "' subcommand");
  }
}

void CatalogBuilder::Defect(std::string message) {
  if (!defect_) defect_ = std::move(message);
}

Status CatalogBuilder::Check() const {
  if (defect_) return InternalFail(*defect_);
  if (std::optional<std::string> defect = CheckDataIntegrity(catalog_)) {
    return InternalFail(*defect);
  }
  return Ok();
}

}  // namespace vrex::protocol
