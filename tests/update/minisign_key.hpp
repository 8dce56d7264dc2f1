#pragma once
// A throwaway minisign key pair made by the real `minisign` tool, and signatures made with it.

#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace ruvo::test {

class MinisignKey {
public:
    MinisignKey();  // minisign -G -W: no password

    // One key for a whole test process, and a second one that is not trusted.
    static const MinisignKey& trusted();
    static const MinisignKey& other();

    // The public-key file's text, and its base64 as the configuration holds it.
    std::string public_key_file() const;
    std::string public_key_base64() const;

    // The signature file's text for `bytes`: prehashed, or in the legacy form.
    std::string sign(std::string_view bytes, bool legacy = false,
                     std::string_view trusted_comment = "timestamp:1700000000\tfile:ruvo") const;

private:
    TempDir folder_;
};

std::string base64(std::string_view bytes);

}  // namespace ruvo::test
