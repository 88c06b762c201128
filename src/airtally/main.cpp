// airtally: broadcast activity table and CSV totals from a KX log.
#include "airtally/run.h"

int main(int argc, char** argv) {
  return airtally::run(argc, argv);
}
