/*
 * Puts a failed launch into words for the user: a title, an explanation, suggestions and, for some
 * causes, an action that goes with them. diagnose_launch_failure lower-cases the log once and runs
 * it through a fixed chain of tests, where the first match gives the answer and the later ones are
 * not tried. Fixed texts are rows in two tables; answers that depend on the arguments or on names
 * read from the log are built in code between and after the tables. The message is consulted only
 * when no log test matched, and a general answer ends the chain.
 */
#include "launch/failure_diagnosis.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/utf8.hpp"
#include "launch/diagnosis_readers.hpp"

namespace ruvo::launch {
namespace failure_diagnosis_detail {

using Words = std::initializer_list<std::string_view>;

// A plain substring search that minds letter case, so words looked up in the lower-cased log must
// be written in lower case here or they would not be found.
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// True as soon as one word is found; an empty list gives false. The words may stand anywhere in
// the text, not only on one line.
bool has_any(std::string_view text, Words words) {
    for (const auto word : words) {
        if (has(text, word)) return true;
    }
    return false;
}

// What a table row can hold in place of a finished action. The tables are built once, before a
// particular log is matched, while disable_mod needs a mod name from that log; action_for makes
// the real action after the match.
enum class Fix { none, increase_ram, clear_natives, clear_launch, disable_mod };

// One known problem: its test over the lower-cased log and what the user is told.
struct Problem {
    // A plain function pointer, so the lambdas in the tables can't capture anything: a row decides
    // from the lower-cased log alone. A test that also needs the message or the Java version has
    // to stand in diagnose_launch_failure.
    bool (*matches)(std::string_view lower);
    // The texts are views of string literals, which live as long as the program. A text put
    // together at run time would leave a dangling view here; such answers are built directly as a
    // CrashAnalysis instead.
    std::string_view title;
    std::string_view detail;
    std::vector<std::string_view> suggestions;
    // Rows that leave this out offer no action, only suggestions.
    Fix fix = Fix::none;
};

// The problems before the mod-version readers, in order of precedence.
const std::vector<Problem>& leading_problems() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order matters: a log with both a failed heap reservation and an OutOfMemoryError
    // gets the advice to lower the RAM, not the second row's action to increase it.
    static const std::vector<Problem> problems = {
        {[](std::string_view s) {
             // The general start-up failure counts only together with "heap", since the Java VM
             // can fail to initialize for reasons that have nothing to do with memory. The two
             // phrases in the list are clear enough to count alone.
             return has_any(s, {"could not reserve enough space", "invalid maximum heap size"}) ||
                    (has(s, "error occurred during initialization of vm") && has(s, "heap"));
         },
         "Too much RAM allocated",
         "Java could not reserve the amount of memory set in RUVO. The value is higher than what this PC (or a 32-bit "
         "Java) can provide.",
         {"Lower the allocated RAM in Settings → Memory (about a quarter of your PC's RAM is a good start).",
          "Close memory-heavy programs and try again.",
          "If you picked a Java runtime manually in Settings → Java, make sure it is a 64-bit Java."}},
        {[](std::string_view s) { return has_any(s, {"outofmemoryerror", "java heap space"}); },
         "Out of memory",
         "Java ran out of allocated heap memory (OutOfMemoryError).",
         {"Increase the allocated RAM in the launcher settings.",
          "Close other memory-heavy applications (browser, Discord, etc.) before playing.",
          "If you use many mods/resource packs, consider removing some."},
         Fix::increase_ram},
        {[](std::string_view s) { return has_any(s, {"no space left on device", "there is not enough space on the disk"}); },
         "Disk full",
         "The system ran out of free disk space while Minecraft was writing files (worlds, logs, downloads, …).",
         {"Free up disk space on the drive RUVO and Minecraft are installed on.",
          "Remove old worlds, screenshots or crash reports you no longer need."}},
    };
    return problems;
}

// Row 4 stands between the leading problems and these; its suggestions depend on the version.
const std::vector<Problem>& middle_problems() {
    // Narrow tests must stay above wide ones. The row for "sun-misc-unsafe-memory-access" comes
    // before the one that asks only for "unrecognized option"; the other way round, it could not
    // be reached. The Mixin row is wide too: "noclassdeffounderror" contains "error", so a log
    // that also has "mixin" somewhere is answered there and not by the missing-class row at the
    // end. A new row's place therefore decides which logs it gets to see.
    static const std::vector<Problem> problems = {
        {[](std::string_view s) { return has(s, "unsupportedoperationexception") && has(s, "sun.misc.unsafe"); },
         "Java 26+ incompatible with this Minecraft version",
         "Java 26 blocks legacy Unsafe memory access that Minecraft 26.x still relies on. Use Java 25, not a newer JDK.",
         {"In Settings → Java, set the version to Java 25 (not Auto if you have Java 26 installed).",
          "Use Clear Java runtime cache in the crash assistant, then relaunch to download Java 25.",
          "Remove or bypass a system Java 26 install so RUVO does not pick it."}},
        {[](std::string_view s) { return has(s, "unrecognized option") && has(s, "sun-misc-unsafe-memory-access"); },
         "Incompatible JVM argument",
         "Minecraft passed a JVM flag (--sun-misc-unsafe-memory-access) that your Java version does not support. "
         "Minecraft 26.x requires Java 25.",
         {"In Settings → Java, set the version to 25 or choose Auto.",
          "Clear the manual Java path so RUVO can download the correct runtime.",
          "Install Java 25 from https://adoptium.net if you prefer a system-wide install."}},
        {[](std::string_view s) { return has(s, "unrecognized option"); },
         "Invalid JVM argument",
         "Java rejected one or more launch arguments as unknown or unsupported for this Java version.",
         {"Open Settings → Java and review JVM arguments for the selected Minecraft version.",
          "Click Reset JVM args to restore Mojang defaults, or install the Java version Minecraft requires."}},
        {[](std::string_view s) {
             // "jni_createjavavm" alone says nothing about the architecture, so "bit" must appear
             // as well, as in "64-bit" or "32-bit".
             return has_any(s, {"not a valid win32 application", "wrong jni version"}) ||
                    (has(s, "jni_createjavavm") && has(s, "bit"));
         },
         "32-bit / 64-bit Java mismatch",
         "The Java runtime's architecture (32-bit vs. 64-bit) doesn't match the game or one of its native libraries.",
         {"Install a 64-bit Java runtime (Java 17+ / 21 recommended). Most systems today need the 64-bit version.",
          "Uninstall any leftover 32-bit Java installations that might be getting picked up instead."}},
        {[](std::string_view s) {
             // Stands above the rows for GLFW and for native libraries, so a log that fits several
             // of them is answered here. "NoClassDefFoundError: Could not initialize class
             // org.lwjgl.system.Library", for example, is taken as a native crash and doesn't
             // reach the missing-class row. The last phrase is the opening of the JVM's own crash
             // log, so having that log in the collected text is enough for a match.
             return has_any(s, {"exception_access_violation", "sigsegv", "eglcreatecontext", "failed to create the pbuffer",
                                "could not initialize class org.lwjgl",
                                "a fatal error has been detected by the java runtime environment"});
         },
         "Graphics driver / native crash",
         "The JVM crashed at a low level (native code), typically caused by an outdated or incompatible graphics "
         "driver, or a broken native (LWJGL/OpenGL) library.",
         {"Update your graphics card driver to the latest version.",
          "If you use a mod like Sodium/OptiFine/Iris, try disabling or removing it to see if the crash goes away.",
          "Clear the natives cache folder so it gets re-downloaded cleanly."},
         Fix::clear_natives},
        {[](std::string_view s) { return has_any(s, {"glfw error", "failed to create the glfw window", "wglcreatecontext"}); },
         "Window / GLFW error",
         "The game failed to create its rendering window (GLFW), usually caused by an outdated graphics driver or an "
         "incompatible windowing mod.",
         {"Update your graphics card driver to the latest version.",
          "If you recently added a window-related mod (borderless, resolution, …), try removing it.",
          "Clear the natives cache folder so GLFW's native library gets re-downloaded cleanly."},
         Fix::clear_natives},
        {[](std::string_view s) { return has_any(s, {"unsatisfiedlinkerror", "no lwjgl", "native library"}); },
         "Corrupted native libraries",
         "A required native library (LWJGL) could not be loaded, most likely because the natives folder is incomplete "
         "or corrupted.",
         {"Delete the natives cache folder for this version and relaunch so it gets re-downloaded.",
          "Make sure the RUVO data folder isn't blocked by antivirus software."},
         Fix::clear_natives},
        {[](std::string_view s) {
             // Messages of Java's zip code and similar ones. They name a damaged archive but not
             // reliably which one, so the action clears the launch caches instead of picking out a
             // single mod.
             return has_any(s, {"zip file closed", "invalid cen header", "error in opening zip file",
                                "zip end header not found", "not a zip file"});
         },
         "Corrupted mod download",
         "At least one downloaded mod file (JAR) is incomplete or corrupted, so the JVM couldn't open it as a ZIP/JAR "
         "archive.",
         {"Force a clean reinstall of the modpack so all files get re-downloaded.",
          "Check your internet connection for interruptions during downloads."},
         Fix::clear_launch},
        {[](std::string_view s) {
             // The first word is a Java exception's class name, found with or without its package
             // in front. The second is the Windows wording for a file that another process holds
             // open.
             return has_any(s, {"accessdeniedexception",
                                "the process cannot access the file because it is being used by another process"});
         },
         "File access blocked",
         "A file (likely a mod JAR) could not be accessed, most commonly because antivirus software is "
         "scanning/locking it, or another process has it open.",
         {"Add the RUVO data folder and your mods folder as an exclusion in your antivirus software.",
          "Make sure Minecraft isn't already running in the background, then try again.",
          "Force a clean reinstall of the modpack if the affected file stays corrupted."},
         Fix::clear_launch},
        {[](std::string_view s) {
             // Both lists must match, but one phrase can serve both: "bind failed" contains
             // "bind". "Address already in use" needs a second word, which "Address already in
             // use: bind" brings along.
             return has_any(s, {"address already in use", "eaddrinuse", "bind failed"}) && has_any(s, {"port", "socket", "bind"});
         },
         "Port already in use",
         "Minecraft (or a mod that opens a local server/socket, e.g. for mod support or REI/servers) couldn't bind to a "
         "network port because it's already occupied.",
         {"Close any other running Minecraft instances or servers on this PC.",
          "Restart your PC if another leftover process is still holding the port."}},
        {[](std::string_view s) { return has(s, "watchdog") && has_any(s, {"no longer responding", "did not respond", "hung"}); },
         "Game froze (watchdog timeout)",
         "The main game thread stopped responding long enough that the watchdog killed the process. Usually caused by "
         "an infinite loop in a mod, a huge world-generation task, or extreme lag.",
         {"Check the log right before the crash for the last mod that was active (often visible in a following thread "
          "dump).",
          "Try removing recently added mods, especially world-generation or pathfinding-heavy ones.",
          "Increase the allocated RAM if the freeze coincides with heavy memory usage."}},
        {[](std::string_view s) {
             // The three parts may come from different lines. "fabric api" is matched with its
             // space, so a log that only has the id "fabric-api" passes this row by and can still
             // reach the dependency reader in mod_resolution.
             return has(s, "requires") && has(s, "fabric api") && has_any(s, {"missing", "none were found", "but none"});
         },
         "Fabric API version mismatch",
         "A mod requires a version of Fabric API that isn't installed, or the installed version is too old/new for this "
         "mod.",
         {"Update Fabric API to the latest version for this Minecraft version, or check the mod's page for the exact "
          "version it needs."}},
        {[](std::string_view s) { return has(s, "could not find or load main class"); },
         "Broken game installation",
         "The Java Virtual Machine couldn't find the game's main class, which usually means the Minecraft client jar or "
         "its libraries are missing or corrupted.",
         {"Clear launch caches so all game and mod files get re-downloaded."},
         Fix::clear_launch},
        {[](std::string_view s) { return has(s, "mixin") && has_any(s, {"exception", "error"}); },
         "Mod conflict (Mixin failure)",
         "A mod failed to apply one of its code patches (Mixin), usually because it's incompatible with another mod or "
         "with this Minecraft version.",
         {"Check whether all your mods explicitly support this Minecraft/Fabric version.",
          "Try removing recently added mods one by one to find the conflicting one."},
         Fix::disable_mod},
        {[](std::string_view s) { return has_any(s, {"duplicate mod", "duplicatemodsfoundexception"}); },
         "Duplicate mods detected",
         "Two versions of the same mod were found in the mods folder.",
         {"Remove duplicate/old versions of mods from the mods folder and keep only one version of each.",
          "Clear launch caches to wipe leftover mod files from the installation folder."},
         Fix::clear_launch},
        {[](std::string_view s) { return has_any(s, {"noclassdeffounderror", "classnotfoundexception"}); },
         "Missing dependency",
         "A class required at runtime could not be found, usually because a mod's required dependency (library or "
         "another mod) is missing, or a download was incomplete.",
         {"Check each mod's requirements and make sure all dependency mods are installed.",
          "Update mods to versions built for this Minecraft version.",
          "Clear launch caches if mod files were removed but the game still crashes."},
         Fix::clear_launch},
    };
    return problems;
}

// Makes owned copies for the result. The conversion from string_view to string is explicit, so the
// vector's iterator constructor is used, which builds each string in place.
std::vector<std::string> texts(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

// Turns a row's Fix into the action for this log. The switch has no default, so that a compiler
// can point out a new Fix value without a case; the return after it covers the path the switch
// leaves open.
std::optional<crash::CrashAction> action_for(Fix fix, std::string_view lower) {
    switch (fix) {
        case Fix::none: return std::nullopt;
        case Fix::increase_ram: return crash::IncreaseRam{};
        case Fix::clear_natives: return crash::ClearNativesCache{};
        case Fix::clear_launch: return crash::ClearLaunchCaches{};
        // The only case that reads the log. The slug may be absent when no line names a usable
        // "*.mixins.json" file, so whoever handles DisableMod must expect an empty name.
        case Fix::disable_mod: return crash::DisableMod{guess_mixin_mod_slug(lower)};
    }
    return std::nullopt;
}

// Walks the rows in table order and stops at the first whose test accepts the log. The row's views
// are copied into strings, so the result doesn't depend on the table or the log. No match gives no
// value, which lets the caller go on to its next test.
std::optional<crash::CrashAnalysis> first_match(const std::vector<Problem>& problems, std::string_view lower) {
    for (const auto& problem : problems) {
        if (!problem.matches(lower)) continue;
        return crash::CrashAnalysis{std::string(problem.title), std::string(problem.detail), texts(problem.suggestions),
                                    action_for(problem.fix, lower)};
    }
    return std::nullopt;
}

// The title and explanation are fixed; only the suggestions vary, which is why this case is not a
// table row. java_major counts only when version_known is true: true with 25 gives the Java 25
// advice, while true with 21, or false with 25, gives the general advice.
crash::CrashAnalysis wrong_java_version(bool version_known, std::uint32_t java_major) {
    crash::CrashAnalysis analysis{
        "Wrong Java version",
        "A class file was compiled for a newer Java version than the one currently used to launch the game.",
        {},
        std::nullopt};
    if (version_known && java_major >= 25) {
        analysis.suggestions = {"Minecraft 26.x requires Java 25. Older Java versions cannot run it.",
                                "In Settings → Java, choose Auto or Java 25 (not Java 21).",
                                "Clear the manual Java path and use Clear Java runtime cache if needed, then relaunch."};
    } else {
        analysis.suggestions = {"Install a Java runtime matching the version Minecraft requires.",
                                "In Settings → Java, set the version to Auto or pick the required Java version.",
                                "Delete the cached runtime folder so RUVO re-downloads a matching Java version."};
    }
    return analysis;
}

// Works on its own copy, for display only: "cloth_config" is shown as "cloth config", while
// "fabric-api" keeps its hyphen. The action in mod_resolution still gets the id as it was read.
std::string spaced(std::string id) {
    for (char& c : id) {
        if (c == '_') c = ' ';
    }
    return id;
}

// Row 21: a mod loader's resolution failure that names the mod and what it lacks.
std::optional<crash::CrashAnalysis> mod_resolution(std::string_view log, std::string_view lower) {
    // The readers look for loose patterns such as "depends", so they run only when the log has one
    // of the loader's own phrases for a failed resolution.
    if (!has_any(lower, {"mod resolution failed", "incompatible mods found", "hard_dep"})) return std::nullopt;
    // Gets the log in its original letter case, because the reader looks for "Mod '" with a
    // capital and the names are shown to the user. It goes first, so a mod built for another
    // Minecraft version is reported before a missing dependency when the log has both.
    if (auto wrong = read_wrong_minecraft_version(log)) {
        return crash::CrashAnalysis{
            "Wrong Minecraft version for mod",
            "The mod \"" + wrong->mod_name + "\" (" + wrong->mod_id + ") requires Minecraft " + wrong->required +
                ", but you are launching Minecraft " + wrong->present + ".",
            {"Switch to a Minecraft version that this mod supports.",
             "Remove the mod from your modpack if you no longer need it.",
             "Clear launch caches. Leftover mod JARs can remain after removal and keep crashing the game."},
            crash::ClearLaunchCaches{}};
    }
    if (auto missing = read_fabric_dependency_error(lower)) {
        return crash::CrashAnalysis{
            "Missing mod dependency",
            "The mod \"" + spaced(missing->mod_id) + "\" requires \"" + spaced(missing->dependency_id) +
                "\", but that dependency is not installed in your modpack.",
            {"Add the missing dependency mod. RUVO can install it from Modrinth.",
             "If the dependency isn't on Modrinth, search for it manually or remove the mod that requires it."},
            crash::AddMissingDependency{missing->mod_id, missing->dependency_id}};
    }
    // The log had a loader phrase but neither reader could name the mods. With "incompatible mods
    // found" the caller's next test then matches and gives the general compatibility answer.
    return std::nullopt;
}

}  // namespace failure_diagnosis_detail

crash::CrashAnalysis diagnose_launch_failure(std::string_view log, std::string_view message, bool version_known,
                                             std::uint32_t java_major) {
    namespace d = failure_diagnosis_detail;
    // One copy serves all the tests and must outlive them, since they work on views of it. The
    // original log stays in use for the reader that needs its letter case.
    const std::string lower = core::to_lower_unicode(log);
    if (auto found = d::first_match(d::leading_problems(), lower)) return *found;
    // Stands between the tables because its advice depends on the arguments. It has to come before
    // the middle table: the name contains "error", so a log that also mentions "mixin" would
    // otherwise be answered as a mod conflict.
    if (d::has(lower, "unsupportedclassversionerror")) return d::wrong_java_version(version_known, java_major);
    if (auto found = d::first_match(d::middle_problems(), lower)) return *found;
    if (auto found = d::mod_resolution(log, lower)) return *found;
    // Much wider than the tests above, since "incompatible" and "mod" may stand far apart in the
    // log. It must stay below mod_resolution, or the answers that name the mod and its missing
    // part would be hidden.
    if (d::has(lower, "modresolutionexception") || (d::has(lower, "incompatible") && d::has(lower, "mod"))) {
        return crash::CrashAnalysis{
            "Mod compatibility issue",
            "The mod loader refused to start because of an incompatibility between installed mods.",
            {"Check the log above for the exact mod name and remove or update it."},
            crash::DisableMod{guess_mixin_mod_slug(lower)}};
    }
    // Looks at the message, not the log, and in the message's own letter case. Being this late, it
    // leaves a clearer cause in place: a game ended by a signal whose log has an OutOfMemoryError
    // is still reported as out of memory.
    if (d::has(message, "signal")) {
        return crash::CrashAnalysis{"Process killed by the operating system",
                                    "Minecraft was terminated by a system signal, which can happen when it runs out of "
                                    "memory (OOM-killer) or crashes at a very low level.",
                                    {"Make sure your system has enough free RAM.", "Update your graphics driver."},
                                    std::nullopt};
    }
    // Reached when nothing matched, as with an empty log and an empty message, so callers get an
    // analysis to show in that case too.
    return crash::CrashAnalysis{"Unknown cause",
                                "No known crash pattern was detected in the collected logs. Please check the full log "
                                "below for the actual error.",
                                {"Scroll through the logs for lines starting with \"[STDERR]\" or containing \"Exception\".",
                                 "Copy the logs and share them if you need help diagnosing this."},
                                std::nullopt};
}

}  // namespace ruvo::launch
