// Reads a freed heap block. Under the sanitizers' build this run must end in AddressSanitizer's
// report; if it did not, the same fault anywhere in the launcher would pass unseen too.

#include <cstdio>

int main(int argc, char**) {
    int* values = new int[4]{argc, 2, 3, 4};
    int* volatile kept = values;  // hides the read from the compiler's own use-after-free check
    delete[] values;
    std::printf("%d\n", kept[argc]);
    return 0;
}
