// journal_gen FOLDER [MIB [SECONDS]]: writes a journal of MIB MiB (256) of
// sampling every SECONDS (2) into FOLDER, its last reading now.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal_gen/journal_gen.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: journal_gen FOLDER [MIB [SECONDS]]\n");
        return 2;
    }
    tarnlink::gen::JournalShape shape;
    if (argc > 2) shape.bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    if (argc > 3) shape.every = std::chrono::seconds(std::strtol(argv[3], nullptr, 10));
    if (shape.bytes == 0 || shape.every.count() <= 0) {
        std::fprintf(stderr, "journal_gen: MIB and SECONDS must be positive\n");
        return 2;
    }
    const std::uintmax_t written = tarnlink::gen::writeJournal(argv[1], shape);
    std::printf("%.1f MiB written to %s\n", static_cast<double>(written) / (1 << 20), argv[1]);
    return 0;
}
