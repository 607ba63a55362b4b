#include "screens/root_view.h"
#include "startup/app.h"

// Starts the application with RootView; run_app's result is the exit status.
int main(int argc, char** argv) { return quillmoor::run_app(argc, argv, quillmoor::RootView); }
