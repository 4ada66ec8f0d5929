// The one error type of the codecs layer. Its message is readable by a user
// (Japanese, naming the file where one is known); developer detail goes to stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tav1 {

struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
  // `detail`: the library's own words (English), for stderr and tests, never
  // shown to the user.
  CodecError(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace tav1
