// PLYCONVA: upgrades the player file in the current directory to layout A.
#include "convert_a/tool_a.h"
#include "host/host.h"
#include "run/program.h"

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    run::RunProgram(convert_a::ToolA, argc, argv);
}
