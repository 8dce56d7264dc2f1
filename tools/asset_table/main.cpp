// ruvo_asset_table_generator --input <front-end output folder> --output <source.cpp>
//                            --function <namespace>::<name>
// Writes the C++ source of the asset table of every file in the folder.

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "asset_folder.hpp"
#include "generated_table.hpp"
#include "table_source.hpp"

namespace {

using ruvo::Result;

// Reads the arguments as name and value pairs, stored without the leading dashes. A repeated
// option keeps its last value, and a name at the end with no value is reported as unexpected.
Result<std::map<std::string, std::string>> read_options(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (!name.starts_with("--") || i + 1 >= argc) return ruvo::fail(fmt::format("unexpected argument `{}`", name));
        options[std::string(name.substr(2))] = argv[i + 1];
    }
    for (const char* needed : {"input", "output", "function"}) {
        if (!options.contains(needed)) return ruvo::fail(fmt::format("missing --{}", needed));
    }
    if (options["function"].find("::") == std::string::npos) {
        return ruvo::fail("--function must name its namespace, as in ruvo::config::embedded_asset_table");
    }
    return options;
}

// Through a temporary file, so a failed run never leaves half a source behind.
Result<void> write_file(const std::string& path, const std::string& text) {
    const auto temporary = path + ".tmp";
    {
        // The inner scope closes the stream before the rename. The temporary sits beside the
        // target, so the rename stays within one folder.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings out errors of writes that were still buffered, while the target is
        // still untouched.
        if (!out.flush()) return ruvo::fail(fmt::format("cannot write {}", temporary));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return ruvo::fail(fmt::format("cannot write {}", path));
    return {};
}

// Each step runs only if the one before it succeeded, and the whole source text is built before
// write_file opens anything, so a bad folder or a failed compression leaves the earlier output as
// it was. read_options has made sure that the three names looked up here exist.
Result<void> run(int argc, char** argv) {
    auto options = read_options(argc, argv);
    if (!options) return std::unexpected(options.error());
    auto files = ruvo::asset_table::read_asset_folder((*options)["input"]);
    if (!files) return std::unexpected(files.error());
    auto table = ruvo::asset_table::generate_asset_table(*files);
    if (!table) return std::unexpected(table.error());
    return write_file((*options)["output"], ruvo::asset_table::write_table_source(*table, (*options)["function"]));
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = run(argc, argv); !done) {
        fmt::print(stderr, "ruvo_asset_table_generator: {}\n", done.error());
        return 1;
    }
    return 0;
}
