/*
 * Passes the command line to yrtmountMain and returns its exit status.
 */
#include "yrtmount.h"

int main(int argc, char** argv) {
    return yrt::yrtmountMain(argc, argv);
}
