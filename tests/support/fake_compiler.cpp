// Stands in for bcc32 in the driver's tests: writes each argument it was given on a line of its
// own into the file named by ORINCC_TEST_RECORD, and ends with the status in ORINCC_TEST_EXIT.
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    const char* record = std::getenv("ORINCC_TEST_RECORD");
    if (record == nullptr) return 100;
    std::FILE* file = std::fopen(record, "wb");
    if (file == nullptr) return 101;
    for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    const char* status = std::getenv("ORINCC_TEST_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
