/*
 * Prepares the input of a run test and turns its results into values that are easy to compare.
 * Tree and At make the sources and the login, and RunScenario scripts the service's answer. After
 * the run, RunStream, SentFiles and RunRequest read the Run messages that FakeFront recorded,
 * while LogMessages works on the client's error text alone.
 */
#include "tests/support/run_support.h"

#include <random>

namespace vrex::testing {

using nlohmann::json;

Tree& Tree::Add(const std::string& rel, const std::string& content) {
  std::filesystem::create_directories((dir_.path() / rel).parent_path());
  WriteFile(dir_.path() / rel, content);
  return *this;
}

Tree& Tree::AddRandom(const std::string& rel, uint64_t size) {
  // Seeded with the size, so a test sees the same bytes on every run; two files of equal size have
  // equal content.
  std::mt19937_64 random(size);
  std::string content(size, '\0');
  for (char& c : content) c = static_cast<char>(random());
  return Add(rel, content);
}

Login At(const FakeFront& front, Login login) {
  login.address = front.address();
  login.ca_pem = front.ca_pem();
  return login;
}

std::vector<std::string> RunStream(const FakeFront& front) {
  std::vector<std::string> out;
  for (const json& m : front.Messages("Run")) {
    if (m.contains("request")) {
      out.push_back("request");
    } else if (m.contains("sos")) {
      // The numbers are read as strings, with "0" standing in for a field the message lacks.
      out.push_back("sos " + m["sos"].value("totalsize", "0") + " " +
                    m["sos"].value("totalnumber", "0"));
    } else if (m.contains("content")) {
      const json& c = m["content"];
      out.push_back("content " + c.value("filename", "") + " " + c.value("filesize", "0") + " " +
                    c.value("position", "0") + " " + Base64Decode(c.value("chunk", "")));
    } else if (m.contains("eos")) {
      out.push_back("eos");
    } else {
      out.push_back(m.dump());
    }
  }
  return out;
}

std::vector<std::string> SentFiles(const FakeFront& front) {
  std::vector<std::string> out;
  for (const json& m : front.Messages("Run")) {
    // Later pieces of a file carry no filename, so each upload is listed once.
    if (m.contains("content") && m["content"].contains("filename")) {
      out.push_back(m["content"]["filename"]);
    }
  }
  return out;
}

json RunRequest(const FakeFront& front) {
  for (const json& m : front.Messages("Run")) {
    if (m.contains("request")) return m["request"];
  }
  // Becomes a JSON null when no request arrived.
  return nullptr;
}

std::vector<std::string> LogMessages(const std::string& err) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = err.find(" msg=", at)) != std::string::npos) {
    at += 5;
    std::string msg;
    if (at < err.size() && err[at] == '"') {
      // Undoes the quoting: a backslash and n give a line end, and a backslash before another
      // character gives that character, so an escaped quote doesn't end the value.
      for (++at; at < err.size() && err[at] != '"'; ++at) {
        if (err[at] == '\\' && at + 1 < err.size()) {
          ++at;
          msg.push_back(err[at] == 'n' ? '\n' : err[at]);
        } else {
          msg.push_back(err[at]);
        }
      }
    } else {
      // An unquoted value ends at a blank or line end, or with the text itself.
      size_t end = err.find_first_of(" \n", at);
      msg = err.substr(at, end - at);
    }
    out.push_back(msg);
  }
  return out;
}

std::string RunScenario(const json& steps) {
  // The first step holds the answer back until the upload's "eos". The default steps give
  // {"calls":{"Run":[{"recv":"eos"},{"say":"done\n"}]}}.
  json run = json::array({{{"recv", "eos"}}});
  for (const json& s : steps) run.push_back(s);
  return json{{"calls", {{"Run", run}}}}.dump();
}

}  // namespace vrex::testing
