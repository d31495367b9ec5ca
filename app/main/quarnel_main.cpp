/*
 * Passes the arguments to desktop_main and returns its exit status.
 */
#include "app/desktop_start.h"

int main(int argc, char** argv) { return quarnel::app::desktop_main(argc, argv); }
