#include "crash/undo_store.hpp"

#include "core/atomic_file.hpp"

namespace ruvo::crash {

Result<void> save_crash_fix_undo_store(const std::filesystem::path& launcher_data_dir,
                                       const CrashFixUndoStore& store) {
    return core::write_file_atomic(launcher_data_dir / undo_store_file_name, json::write_record_pretty(store));
}

}  // namespace ruvo::crash
