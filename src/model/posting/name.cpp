/*
 * Builds the shared text blocks and finds existing ones by text; empty text gets no block.
 */
#include "model/posting/name.h"

namespace movra::model::posting {

Name::Name(std::string text) {
  if (!text.empty()) block_ = new Block{{1}, std::move(text)};
}

const std::string& Name::none() noexcept {
  static const std::string none;
  return none;
}

std::string Name::concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

Name Names::Of(std::string_view text) {
  if (text.empty()) return {};
  auto found = known_.find(text);
  if (found != known_.end()) return found->second;
  Name name{std::string(text)};
  // The key views the name's own block, which the stored copy keeps alive, so the caller's text
  // may go.
  known_.emplace(name.str(), name);
  return name;
}

}  // namespace movra::model::posting
