// plyedit: mends fields of a record of a player file in place, with an
// undo file that puts the record back.
#include "edit/edit_run.h"
#include "platform/console.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    platform::InitConsole();
    edit::RunEdit(argc, argv);
}
