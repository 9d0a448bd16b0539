/*
 * Builds the JSON that scripts the fake service. Output and File make single steps, and the other
 * functions place steps under the calls they answer and return the whole scenario as text. Login
 * goes one level deeper, with a list of steps for each user name.
 */
#include "tests/support/scenarios.h"

#include "tests/support/fake_front.h"

namespace vrex::testing {

using nlohmann::json;

json Output(const std::string& bytes) {
  // Base64 lets any bytes travel: dump() throws on strings that are not UTF-8, such as kCp949.
  return {{"send", {{"success", true}, {"msg", Base64Encode(bytes)}}}};
}

std::string Answering(const json& steps) {
  return json{{"calls", {{"ExecuteInteractive", steps}, {"Internal", steps}}}}.dump();
}

json File(const std::string& name, const std::string& text, int chunk) {
  json f = {{"name", name}, {"text", text}};
  // For 0 or less the key is left out instead of being sent as 0.
  if (chunk > 0) f["chunk"] = chunk;
  return {{"file", f}};
}

std::string Downloading(const std::vector<json>& steps) {
  // The vector converts to a JSON array even when it holds one step or none.
  return json{{"calls", {{"DownloadFiles", json(steps)}}}}.dump();
}

std::string Pushing(const json& steps) {
  return json{{"calls", {{"UploadDataset", steps}}}}.dump();
}

std::string AcceptingAlice(const std::string& token) {
  const json restrictions = {{"size_of_uploadable_file_chunk", 1048576},
                             {"max_number_of_uploadable_source_files", 1000},
                             {"max_total_size_of_uploadable_source_files", 1073741824},
                             {"max_total_size_of_uploadable_dataset_files", 5368709120}};
  const json accepted = {{"success", true},
                         {"msg", "Welcome, alice"},
                         {"token", token},
                         {"restrictions", restrictions}};
  json scenario;
  // json::array makes a list of the single step, whose inner braces form the object with the
  // "send" key.
  scenario["calls"]["Login"]["alice"] = json::array({{{"send", accepted}}});
  scenario["calls"]["Login"]["*"] = json::array({{{"fail", "invalid username or password"}}});
  return scenario.dump();
}

}  // namespace vrex::testing
