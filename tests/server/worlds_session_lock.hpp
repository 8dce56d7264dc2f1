#pragma once
// A real JVM that holds a world's session.lock through FileChannel.lock(), as the game does,
// and a one-shot tryLock() from another JVM.

#include <cstdio>
#include <filesystem>

namespace ruvo::test {

class JvmSessionLock {
public:
    // Returns once the JVM holds the lock.
    explicit JvmSessionLock(const std::filesystem::path& lock_file);
    ~JvmSessionLock();  // closes the JVM's stdin, which ends it
    JvmSessionLock(const JvmSessionLock&) = delete;
    JvmSessionLock& operator=(const JvmSessionLock&) = delete;

private:
    std::FILE* stdin_ = nullptr;
};

// Whether a JVM's tryLock() on the file succeeds right now.
bool jvm_try_lock(const std::filesystem::path& lock_file);

bool have_jdk();

}  // namespace ruvo::test
