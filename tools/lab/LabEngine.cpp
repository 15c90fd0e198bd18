#include <cstdio>

#include "tools/lab/LabCommands.h"

namespace QuveLab {

int RunEngine(int, char**) {
    std::fprintf(stderr, "quvela-lab: this command is not built yet\n");
    return 2;
}

} // namespace QuveLab
