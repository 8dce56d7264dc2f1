// Overlapping edits of one store, and imports that race for one file name.

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mods/local_mod_import.hpp"
#include "mods/modpack_commands.hpp"
#include "mods/mods_store.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods {
namespace {

// Gives an empty string on success, so a call that unexpectedly succeeds shows up as a text
// mismatch instead of a read of an error that does not exist.
template <class T>
std::string import_error_of(const Result<T>& result) {
    return result ? std::string() : result.error();
}

// Gives each test a data folder of its own below the temporary folder. `temp` belongs to the base
// class and is therefore built before `app`, which needs its path.
class StoreConcurrency : public test::TempDirTest {
protected:
    test::RecordingAppHandle app{temp / "data"};

    // Builds the request an import takes: the jar's bytes are the body, while the file name and
    // the modpack travel as headers.
    core::RawRequest jar_request(const std::string& id, const std::string& name, std::string bytes) {
        return {std::move(bytes), {{"x-file-name", name}, {"x-modpack-id", id}}};
    }
};

// Each thread edits its own modpack, but both modpacks live in the same store. An edit that wrote
// back a store read before the other thread's change would drop that change, and a count below
// would fall short of 40.
TEST_F(StoreConcurrency, TwoThreadsEditingOneStoreKeepEveryChange) {
    const std::string a = create_modpack(app, "A", std::nullopt, std::nullopt).value_or(Modpack{}).id;
    const std::string b = create_modpack(app, "B", std::nullopt, std::nullopt).value_or(Modpack{}).id;
    constexpr int edits = 40;
    const auto editor = [&](const std::string& id) {
        for (int i = 0; i < edits; ++i) {
            // Every turn uses a new slug and a new override key, so no edit replaces an earlier
            // one and the final counts equal the number of turns.
            ModEntry entry;
            entry.slug = "mod-" + std::to_string(i);
            entry.title = "Mod";
            EXPECT_TRUE(add_mod_to_modpack(app, id, entry));
            EXPECT_TRUE(set_dependency_override(app, id, "key-" + std::to_string(i), "v"));
        }
    };
    std::thread first(editor, a), second(editor, b);
    // `editor` refers to `app` and to locals of this test, so both threads must end before the
    // store is examined or the test returns.
    first.join();
    second.join();
    auto store = list_modpacks(app);
    ASSERT_TRUE(store);
    for (const Modpack& modpack : store->modpacks) {
        // Any other modpack in the store is passed over, since only these two received edits.
        if (modpack.id != a && modpack.id != b) continue;
        EXPECT_EQ(modpack.mods.size(), static_cast<std::size_t>(edits)) << modpack.name;
        EXPECT_EQ(modpack.dependency_overrides.size(), static_cast<std::size_t>(edits)) << modpack.name;
    }
}

TEST_F(StoreConcurrency, TwoImportsOfOneNameKeepBothJars) {
    const std::string id = create_modpack(app, "Drop", std::nullopt, std::nullopt).value_or(Modpack{}).id;
    constexpr int imports = 6;
    // Sized before the threads start, so each one writes to its own element without a lock.
    // Appending from the threads would need one and could move elements while others write.
    std::vector<Result<ModEntry>> results(imports);
    std::vector<std::thread> threads;
    for (int i = 0; i < imports; ++i) {
        // `i` is captured by value because the loop changes it while the threads run. Each jar is
        // 65536 bytes of its own letter, so the imports agree in name but not in content.
        threads.emplace_back([&, i] {
            results[i] = import_local_mod_bytes(app, jar_request(id, "x.jar", std::string(1 << 16, char('a' + i))));
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::string> stored;
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error();
        stored.push_back(*result->local_file);
    }
    // `std::unique` only finds equal neighbours, so the names are sorted first. It returns the end
    // of the range exactly when all stored names differ.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(std::unique(stored.begin(), stored.end()), stored.end());
    EXPECT_EQ(test::names_in(temp / "data/local-mods" / id).size(), static_cast<std::size_t>(imports));
    for (const auto& result : results) {
        // Each returned name must lead to a file of the full 65536 bytes, so an import cut short
        // by another one would show here.
        const std::string bytes = test::TempDir::read(temp / "data/local-mods" / id / *result->local_file);
        EXPECT_EQ(bytes.size(), std::size_t{1} << 16);
    }
    auto store = list_modpacks(app);
    ASSERT_TRUE(store);
    // Relies on the modpack created above being the last in the store.
    EXPECT_EQ(store->modpacks.back().mods.size(), static_cast<std::size_t>(imports));
}

TEST_F(StoreConcurrency, ABodyAboveOneGibibyteIsRefusedBeforeAnythingIsWritten) {
    const std::string id = create_modpack(app, "Big", std::nullopt, std::nullopt).value_or(Modpack{}).id;
    // One byte above the limit: 1 << 30 is 1073741824, and the body holds 1073741825 bytes. The
    // test really allocates that much memory.
    auto result = import_local_mod_bytes(app, jar_request(id, "big.jar", std::string((std::size_t{1} << 30) + 1, 'x')));
    EXPECT_EQ(import_error_of(result), "This file is too large.");
    // Not even the modpack's own folder may exist, so the size has to be checked before any folder
    // is made.
    EXPECT_FALSE(std::filesystem::exists(temp / "data/local-mods" / id));
}

// A main thread that drops what it is handed, as a closing window framework does.
class DroppingAppHandle : public test::RecordingAppHandle {
public:
    using RecordingAppHandle::RecordingAppHandle;
    // Clearing the function destroys it and everything it captured without running it. Code that
    // waits for such a task must notice this and cannot count on a result being delivered.
    void run_on_main_thread(std::function<void()> task) override { task = nullptr; }
};

// By the time the store edit is lost the jar may already be on disk. The import then has to return
// an error instead of waiting forever, remove the jar, and leave the modpack without an entry.
TEST_F(StoreConcurrency, AnImportWhoseStoreEditIsDroppedIsUndone) {
    DroppingAppHandle dropping{temp / "data"};
    const std::string id = create_modpack(dropping, "Lost", std::nullopt, std::nullopt).value_or(Modpack{}).id;
    auto result = import_local_mod_bytes(dropping, jar_request(id, "x.jar", "bytes"));
    EXPECT_EQ(import_error_of(result), "The import was interrupted.");
    EXPECT_TRUE(test::names_in(temp / "data/local-mods" / id).empty());
    EXPECT_TRUE(list_modpacks(dropping)->modpacks.back().mods.empty());
}

}  // namespace
}  // namespace ruvo::mods
