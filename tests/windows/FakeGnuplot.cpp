// A stand-in for gnuplot.exe: copies its standard input (the script) to its
// standard output (the chart file), closed as an SVG is ("</svg>"), then exits with the status
// named by LOCKBENCH_FAKE_GNUPLOT_STATUS, 0 by default, saying so on standard error. What
// lockbench-report does around gnuplot shows in the file and the status, without gnuplot itself.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  char Buffer[4096];
  std::size_t Count;
  while ((Count = std::fread(Buffer, 1, sizeof Buffer, stdin)) > 0)
    if (std::fwrite(Buffer, 1, Count, stdout) != Count)
      return 100;
  if (std::ferror(stdin) || std::fputs("</svg>\n", stdout) < 0 || std::fflush(stdout) != 0)
    return 100;
  const char* Status = std::getenv("LOCKBENCH_FAKE_GNUPLOT_STATUS");
  if (Status == nullptr)
    return 0;
  // As gnuplot does, it says why on standard error.
  std::fprintf(stderr, "fake gnuplot: failing with status %s\n", Status);
  return std::atoi(Status);
}
