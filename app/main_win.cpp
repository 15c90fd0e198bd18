#include "common/Log.h"

#include <windows.h>

int main(int, char**) {
    Quve::LogInfo("Quvela starting.");
    return 0;
}
