// Writes the fuzz target's seed corpus: the named fixtures, one file each.
#include "pdf/testing/fixtures.h"
#include "pdf/testing/seed_files.h"

int main(int argc, char** argv) { return pdftest::WriteSeedFiles(argc, argv, pdftest::AllFixtures(), "pdf"); }
