/*
 * Reduces file names to a dataset's base name and decides which names qualify. dataset_base_name
 * strips a known extension, then throws if base_name_fault returns text; chosen_base_name makes
 * the plainer cut at the first dot.
 */
#include "dataset/dataset_name.h"

#include <algorithm>
#include <cctype>

#include "host/failure.h"
#include "host/text_encoding.h"

std::string chosen_base_name(const std::string& chosen) {
  // With no dot, find returns npos and substr keeps the whole name; "coast.v2.atr" gives "coast".
  return chosen.substr(0, chosen.find('.'));
}

std::string without_dataset_extension(const std::string& name) {
  // Too short to hold anything before an extension, so ".hdr" stays as it is.
  if (name.size() <= 4) return name;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".hdr" || ext == ".atr" || ext == ".bin" ? name.substr(0, name.size() - 4) : name;
}

std::string base_name_fault(const std::string& base) {
  // Only the part after the last slash is judged: "v1.2/coast" passes, while "coast/" leaves an
  // empty part and is refused.
  const std::size_t slash = base.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? base : base.substr(slash + 1);
  if (!leaf.empty() && leaf.find('.') == std::string::npos && leaf.size() <= MAX_BASE_NAME)
    return {};
  return "'" + host::terminal_safe(leaf) +
         "' cannot name a dataset: isocheck opens one by its name up to the first dot, of 1 "
         "to " +
         std::to_string(MAX_BASE_NAME) + " characters";
}

std::string dataset_base_name(const std::string& name) {
  const std::string base = without_dataset_extension(name);
  const std::string fault = base_name_fault(base);
  if (!fault.empty()) {
    throw host::Failure(
        fault + ": rename its three files (.hdr, .atr, .bin) to a name without a dot",
        host::FailureScreen::as_is);
  }
  return base;
}
