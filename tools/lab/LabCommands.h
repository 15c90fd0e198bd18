#pragma once

// One function per quvela-lab subcommand. Each gets the arguments after its own name and
// returns the process exit code.
namespace QuveLab {

int RunRender(int argc, char** argv);
int RunEngine(int argc, char** argv);
int RunSample(int argc, char** argv);
int RunAnalyze(int argc, char** argv);

} // namespace QuveLab
