/*
 * Builds a tree of commands in which each parent owns its children and each child points back up
 * through parent_. Searches go down the tree by name. Full names, output streams and the usage
 * style come from climbing to the parents instead, so a command sees nothing above itself until
 * AddCommand has attached it.
 */
#include "client/cli/command.h"

#include <algorithm>
#include <iostream>

namespace vrex::cli {

Command::Command(std::string use, std::string short_description, Runner runner)
    : use_(std::move(use)), short_(std::move(short_description)), runner_(std::move(runner)) {}

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  // The reference stays valid when children_ grows, because the vector then moves the owning
  // pointers and not the commands.
  return *children_.back();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

Command* Command::FindChild(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

Command* Command::FindPath(std::string_view words) {
  Command* c = this;
  size_t i = 0;
  while (c != nullptr && i < words.size()) {
    size_t end = words.find(' ', i);
    if (end == std::string_view::npos) end = words.size();
    // An empty word is skipped, so two blanks in "ban  ip" find the same command as one. An
    // unknown word makes c null, which ends the loop.
    if (end > i) c = c->FindChild(words.substr(i, end - i));
    i = end + 1;
  }
  return c;
}

bool Command::IsAvailable() const {
  // Calls itself down the tree through HasAvailableChildren, so a group with no runner anywhere
  // below it counts as unavailable.
  return Runnable() || HasAvailableChildren();
}

bool Command::HasAvailableChildren() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsAvailable(); });
}

std::vector<Command*> Command::AvailableChildrenSorted() const {
  std::vector<Command*> out;
  for (const auto& c : children_) {
    if (c->IsAvailable()) out.push_back(c.get());
  }
  std::sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

std::string Command::Name() const {
  auto blank = use_.find(' ');
  return blank == std::string::npos ? use_ : use_.substr(0, blank);
}

std::string Command::CommandPath() const {
  return parent_ == nullptr ? Name() : parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  return parent_ == nullptr ? use_ : parent_->CommandPath() + " " + use_;
}

void Command::SetOutput(std::ostream* out, std::ostream* err) {
  out_ = out;
  err_ = err;
}

std::ostream& Command::Out() {
  Command& root = Root();
  return root.out_ != nullptr ? *root.out_ : std::cout;
}

std::ostream& Command::Err() {
  Command& root = Root();
  return root.err_ != nullptr ? *root.err_ : std::cerr;
}

const UsageStyle& Command::GetUsageStyle() const {
  // Static because callers get a reference to it.
  static const UsageStyle kStandard;
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->style_) return *c->style_;
  }
  return kStandard;
}

}  // namespace vrex::cli
