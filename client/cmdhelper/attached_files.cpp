/*
 * Replaces local paths in a request's text flags with fixed values and puts the bytes of the named
 * files into the request. AttachDatasetChangeFiles walks the flags and hands each one that names a
 * file to Attach, which gets the bytes from ReadAttachedFile and edits the request only once it
 * has them. A failure stops the walk, so flags handled earlier stay rewritten and the request is
 * then only partly converted.
 */
#include "client/cmdhelper/attached_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "client/logger/logger.h"
#include "client/util/home.h"

namespace vrex::cmdhelper {

Result<std::string> ReadAttachedFile(std::string_view path, std::string_view baseName,
                                     std::string_view wrongNameMessage,
                                     std::string_view readErrorSuffix) {
  const std::filesystem::path file = util::PathFromUtf8(path);
  std::error_code ec;
  // A link is judged as itself: only a plain file the user named directly is sent.
  std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    return Fail(logger::Sprint(path, ": no such a file"));
  }
  if (!std::filesystem::is_regular_file(status)) {
    return Fail(logger::Sprint(path, ": not a regular file"));
  }
  // Tested after the type, so a directory with the wrong name is reported as not a regular file
  // rather than as misnamed.
  if (util::PathToUtf8(file.filename()) != baseName) return Fail(std::string(wrongNameMessage));

  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return Fail(logger::Sprint(path, readErrorSuffix));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(logger::Sprint(path, readErrorSuffix));
  return content;
}

namespace {

constexpr std::string_view kFileReadError = ": file read error";

Status Attach(::protocol::ExecuteRequest& request,
              ::protocol::ExecuteRequest::Flag::TypeString& flag, std::string_view fileName,
              std::string_view wrongName, std::string_view newValue) {
  Result<std::string> content = ReadAttachedFile(flag.value(), fileName, wrongName, kFileReadError);
  if (!content.ok()) return content.error();
  // The flag holds the path until this point, so it can be overwritten only after the read.
  flag.set_value(std::string(newValue));
  auto* file = request.add_files();
  file->set_name(std::string(fileName));
  file->set_content(std::move(content).value());
  return Ok();
}

}  // namespace

Status AttachDatasetChangeFiles(::protocol::ExecuteRequest& request) {
  for (auto& flag : *request.mutable_flags()) {
    // mutable_varstring() creates the text member when it is absent, so asking first keeps a
    // boolean flag from gaining an empty text.
    if (!flag.has_varstring()) continue;
    auto& text = *flag.mutable_varstring();
    if (text.name() == "eval-metric") {
      // The comparison is exact: "MSE" is taken for a path.
      if (text.value() == "mse" || text.value() == "accuracy") continue;
      Status attached = Attach(request, text, kEvaluationFileName, kEvaluationWrongName, "custom");
      if (!attached) return attached;
    } else if (text.name() == "data-loader") {
      Status attached =
          Attach(request, text, kDataLoaderFileName, kDataLoaderWrongName, kDataLoaderFileName);
      if (!attached) return attached;
    }
  }
  return Ok();
}

}  // namespace vrex::cmdhelper
