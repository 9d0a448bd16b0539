/*
 * Collects command registrars while static objects are built, then runs them sorted by path at
 * start-up. Both kinds of registrar are stored in one form, so a run treats them alike. The global
 * options are slipped in once at a fixed place in that order.
 */
#include "client/cmd/registry.h"

#include <algorithm>

namespace vrex::cmd {

void Registry::Add(std::string_view first_path, Registrar registrar) {
  entries_.emplace_back(std::string(first_path), std::move(registrar));
}

void Registry::Add(std::string_view first_path, LocalRegistrar registrar) {
  // The wrapper drops the service, which a local registrar does not take.
  Add(first_path,
      [registrar = std::move(registrar)](cli::Command& root, rpc::Service&) { registrar(root); });
}

Status Registry::Run(cli::Command& root, rpc::Service& service,
                     const std::function<void()>& global_options) const {
  // Static objects register in an unspecified order; the paths give the order.
  std::vector<const std::pair<std::string, Registrar>*> ordered;
  for (const auto& e : entries_) ordered.push_back(&e);
  std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->first < b->first; });
  // Sorting has put equal paths side by side, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < ordered.size(); ++i) {
    if (ordered[i]->first == ordered[i - 1]->first) {
      return InternalFail("two command registrars for \"" + ordered[i]->first + "\"");
    }
  }
  bool globals_added = false;
  for (const auto* e : ordered) {
    // "rm" sorts before "run" because 'm' is less than 'u', so it still precedes the globals.
    if (!globals_added && e->first >= kGlobalOptionsBefore) {
      global_options();
      globals_added = true;
    }
    e->second(root, service);
  }
  if (!globals_added) global_options();
  return Ok();
}

Registry& CommandRegistry() {
  // Built at the first call, so registration works whichever static object is initialised first.
  static Registry registry;
  return registry;
}

bool AddRegistrar(std::string_view first_path, Registrar registrar) {
  CommandRegistry().Add(first_path, std::move(registrar));
  return true;
}

bool AddRegistrar(std::string_view first_path, LocalRegistrar registrar) {
  CommandRegistry().Add(first_path, std::move(registrar));
  return true;
}

}  // namespace vrex::cmd
