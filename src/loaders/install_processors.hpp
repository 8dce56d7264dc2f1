#pragma once
// The values an install profile's processors refer to, which processors run on the client, and
// whether a processor's outputs are already in place. None of these keep state between calls.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/zip/archive.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/forge_profile.hpp"

namespace ruvo::loaders {

// Variable name -> resolved value: the profile's client data, then the fixed names, which
// replace profile entries of the same name.
using InstallerVariables = std::map<std::string, std::string>;

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Those whose `sides` is absent or names "client" exactly, in profile order.
std::vector<Processor> client_processors(const std::vector<Processor>& processors);

// A data value of the profile: 'literal', /installer/file (extracted under `work_folder`, the
// result is its path), [maven:coordinate] (its path under `libraries`), or plain text.
Result<std::string> resolve_data_value(std::string_view value, const std::filesystem::path& libraries,
                                       const core::zip::Archive& installer,
                                       const std::filesystem::path& work_folder);

// An argument or output template: [maven:coordinate] as its library path, else the text with each
// {NAME} replaced by its variable. Inserted values are not scanned again.
Result<std::string> resolve_processor_argument(std::string_view argument, const InstallerVariables& variables,
                                               const std::filesystem::path& libraries);

// True when every declared output exists with its declared SHA-1, so the processor can be
// skipped. No outputs, a template that does not resolve or a cancel while hashing: false.
bool verify_processor_outputs(const std::map<std::string, std::string>& outputs,
                              const InstallerVariables& variables, const std::filesystem::path& libraries,
                              const launch::LaunchStop& stop = {});

// Writes the bytes beside the target (its extension replaced by "ruvo-tmp"), then puts that file
// in the target's place. The system's error text on failure.
Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace ruvo::loaders
