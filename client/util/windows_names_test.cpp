/*
 * Runs two lists of names through the check. EXPECT lets the loop go on after a failure, and the
 * quotes make a trailing blank visible.
 */
#include "client/util/windows_names.h"

#include <gtest/gtest.h>

namespace vrex::util {
namespace {

TEST(ReservedWindowsNamesTest, DevicesAndTrimmedNamesAreReserved) {
  for (const char* name :
       {"CON", "con", "Prn", "aux", "NUL", "COM0", "com9", "LPT1", "lpt0", "aux.txt", "NUL.tar.gz",
        "nul .txt", "CON ", "a.", "a ", ".", "..", "x.txt."}) {
    EXPECT_TRUE(IsReservedWindowsName(name)) << '"' << name << '"';
  }
  // Near misses: COM needs exactly one digit, so COM and COM10 stay allowed.
  for (const char* name : {"CONS", "con1", "COM", "COM10", "LPT", "xaux", "aux_", "auxx.txt",
                           ".aux", "a.b", ".env", "a b", "", "COMa"}) {
    EXPECT_FALSE(IsReservedWindowsName(name)) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace vrex::util
