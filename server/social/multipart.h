// Reads multipart/form-data bodies and checks PNG images, strictly: anything malformed is
// refused as a whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tts::social {

struct FormPart {
  std::string name, file_name, content_type, value;
  bool is_file = false;
};

// The parts in order; nullopt with the reason in *error when the body or its content type
// is malformed.
std::optional<std::vector<FormPart>> ParseMultipart(std::string_view content_type,
                                                    std::string_view body, std::string* error);

// True for a PNG: the signature followed by an IHDR chunk with a non-zero size.
bool IsPng(std::string_view bytes);

}  // namespace tts::social
