// plyedit: mends fields of a record of a player file in place, with an
// undo file that puts the record back.
#include "edit/edit_run.h"
#include "dos/console.h"
#include "host/host.h"

int main(int argc, char** argv) {
    platform::UseUtf8Arguments(argc, argv);
    platform::InitStandardStreams();
    edit::RunEdit(argc, argv);
}
