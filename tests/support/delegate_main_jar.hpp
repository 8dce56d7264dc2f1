#pragma once
// A jar holding one class, under any name a loader's launch profile gives as its main class,
// whose main hands its arguments to the stand-in game's net.minecraft.client.main.Main (found
// through the class path at run time). Served as a loader library, it shows that the loader's
// main class and its library reached the game's command line, and the game still runs.
//
//     const auto jar = test::delegate_main_jar("net.fabricmc.loader.impl.launch.knot.KnotClient");

#include <filesystem>
#include <string_view>

namespace ruvo::test {

// Compiled with the machine's Java 17 once per build folder and class name. Throws
// std::runtime_error with the compiler's output when javac fails.
std::filesystem::path delegate_main_jar(std::string_view main_class);

}  // namespace ruvo::test
