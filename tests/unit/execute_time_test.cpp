// The time report's format: conversions with precision and the long form, the CPU share, and
// what an invalid conversion leaves printed, for times a test cannot wait for.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "execute_cmd.h"

namespace {

// The report of format for real 75.5 s, user 3.25 s, system 0.007 s and a CPU share of 4.31%.
std::string report(const char *format) {
  char *buf = nullptr;
  std::size_t len = 0;
  std::FILE *fp = open_memstream(&buf, &len);
  print_formatted_time(fp, format, 75, 500, 3, 250, 0, 7, 431);
  std::fclose(fp);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

TEST(PrintFormattedTimeTest, Conversions) {
  struct {
    const char *format;
    const char *expected;
  } cases[] = {
      {"%R", "75.500\n"},
      {"%E", "75.500\n"},
      {"%0R", "75\n"},
      {"%1R", "75.5\n"},
      {"%2R", "75.50\n"},
      {"%9R", "75.500\n"},
      {"%lR", "1m15.500s\n"},
      {"%0lR", "1m15s\n"},
      {"%2lU %lS", "0m3.25s 0m0.007s\n"},
      {"%1S", "0.0\n"},
      {"%P", "4.31\n"},
      {"%%P %", "%P %\n"},
      {"real\t%3lR", "real\t1m15.500s\n"},
      {"", "\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(report(c.format), c.expected) << "format " << c.format;
}

TEST(PrintFormattedTimeTest, InvalidConversionPrintsNothing) {
  EXPECT_EQ(report("%R %Q"), "");
  EXPECT_EQ(report("%2lP"), "");
}

} // namespace
