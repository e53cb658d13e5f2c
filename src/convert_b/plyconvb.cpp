// PLYCONVB: upgrades the player file in the current directory to layout B.
#include "convert_b/tool_b.h"
#include "host/host.h"
#include "run/program.h"

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    run::RunProgram(convert_b::ToolB, argc, argv);
}
