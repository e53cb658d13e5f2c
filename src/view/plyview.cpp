// plyview: shows and compares the player records of files.
#include "host/host.h"
#include "view/view_run.h"

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    view::RunView(argc, argv);
}
