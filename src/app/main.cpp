#include <fmt/format.h>

#include "core/product.hpp"

int main() {
    fmt::print("{} {}\n", ruvo::core::product_name, ruvo::core::product_version);
    return 0;
}
