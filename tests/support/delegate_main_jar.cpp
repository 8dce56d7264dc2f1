#include "support/delegate_main_jar.hpp"

#include <functional>
#include <string>

#include <fmt/format.h>

#include "support/fake_game.hpp"
#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace delegate_jar_detail {

// Reflection, so the class compiles without the game's jar and finds it only when it runs.
std::string delegate_source(std::string_view package, std::string_view simple_name) {
    // Doubled braces are literal braces to fmt. In the Java code, the cast to Object passes the
    // array as main's single argument instead of spreading it over invoke's variable arguments,
    // and rethrowing the cause lets the game's own exception surface without the reflection
    // wrapper.
    return fmt::format(R"({}public class {} {{
  public static void main(String[] args) throws Throwable {{
    java.lang.reflect.Method game = Class.forName("{}").getMethod("main", String[].class);
    try {{
      game.invoke(null, (Object) args);
    }} catch (java.lang.reflect.InvocationTargetException e) {{
      throw e.getCause();
    }}
  }}
}}
)",
                       package.empty() ? std::string() : fmt::format("package {};\n", package), simple_name,
                       fake_game_main_class);
}

// For "a.b.C" the class path becomes "a/b/C", used for the source file, the class file and the jar
// entry alike, since Java ties all three to the package.
void compile_delegate(std::string_view main_class, const std::string& source, const std::filesystem::path& jar) {
    const std::size_t dot = main_class.rfind('.');
    const std::string simple_name(dot == std::string_view::npos ? main_class : main_class.substr(dot + 1));
    std::string class_path(main_class);
    for (char& c : class_path) {
        if (c == '.') c = '/';
    }
    TempDir temp;
    const auto file = temp.write("src/" + class_path + ".java", source);
    run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "--release", "8", "-nowarn", "-d",
                 (temp / "classes").string(), file.string()});
    const auto built = info_zip(temp, "delegate.jar",
                                {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                                 {class_path + ".class", TempDir::read(temp / "classes" / (class_path + ".class"))}});
    // Without copy options this throws if the target exists, so the jar path must not have been
    // made yet.
    std::filesystem::copy_file(built, jar);
}

}  // namespace delegate_jar_detail

std::filesystem::path delegate_main_jar(std::string_view main_class) {
    namespace detail = delegate_jar_detail;
    const std::size_t dot = main_class.rfind('.');
    const std::string_view package = dot == std::string_view::npos ? std::string_view() : main_class.substr(0, dot);
    const std::string_view simple_name = dot == std::string_view::npos ? main_class : main_class.substr(dot + 1);
    const std::string source = detail::delegate_source(package, simple_name);
    // Hashing the whole source, not just the name, gives a changed template a new jar instead of a
    // stale cached one.
    const auto jar = std::filesystem::path(RUVO_FAKE_GAME_CACHE) /
                     fmt::format("delegate-{}.jar", std::hash<std::string>{}(source));
    return made_once(jar, [&](const std::filesystem::path& staging) { detail::compile_delegate(main_class, source, staging); });
}

}  // namespace ruvo::test
