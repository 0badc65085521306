// Every view of a recording tells the runs a reader must weigh with care
// before its figures: a run the machine disturbed, a run cut short, a run left
// out. A view that drops one would pass a shaky sample off as a clean one.
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ShakySample : public Samples {
protected:
  // Four runs: run-2 disturbed, run-3 cut short at BufferSize 512 with 3
  // workers, run-4 left out by record.
  std::string Shaky(const std::string& Name, int FirstRun) {
    const std::string Path = Recording(Name, 1.0, 2, FirstRun);
    // The first row and two measurements of the second, as a run at the same pace.
    std::string Cut;
    const std::vector<std::string> Lines = SplitLines(ScaledReport(1.0, FirstRun + 2));
    for (std::size_t Line = 0; Line < 12; ++Line)
      Cut += Lines[Line] + "\n";
    WriteFile(Name + "/run-3.txt", Cut + "Thread #1 creation failed\n");
    WriteFile(Name + "/run-4.txt", Cut.substr(0, Cut.rfind("BufferSize=512")) + "BufferSize=512\n");
    WriteFile(Name + "/runs.txt",
              "run-1.txt: good: exit status 0, complete report\n"
              "run-2.txt: good: exit status 0, complete report; others took 30.0 %: disturbed\n"
              "run-3.txt: good: exit status 0, complete report\n"
              "run-4.txt: left out: signal 9, incomplete (BufferSize=512)\n");
    return Path;
  }
};

TEST_F(ShakySample, EveryViewTellsTheRunsToWeighWithCare) {
  const std::string A = Shaky("a", 0), B = Shaky("b", 5);
  const std::string Page = Directory + "/page.html";
  struct View {
    std::vector<std::string> Arguments;
    bool ToPage;
  };
  const View Views[] = {
      {{"summary", A}, false},         {{"compare", A, B}, false},
      {{"markdown", A}, false},        {{"markdown", "--compare", A, B}, false},
      {{"html", "-o", Page, A}, true}, {{"html", "-o", Page, "--compare", A, B}, true},
  };
  const char* const Told[] = {"run-2.txt: good: exit status 0, complete report; others took",
                              "run-3.txt: incomplete run: stopped at BufferSize=512, NumThread=3",
                              "run-4.txt: left out: signal 9"};
  for (const View& Each : Views) {
    const ProgramResult Result = Tool(Each.Arguments);
    ASSERT_EQ(Result.ExitStatus, 0) << Each.Arguments[0] << ": " << Result.Stderr;
    const std::string Text = Each.ToPage ? ReadBack("page.html") : Result.Stdout;
    for (const char* Fact : Told)
      EXPECT_NE(Text.find(Fact), std::string::npos)
          << Each.Arguments[0] << " " << Each.Arguments[1] << " does not tell: " << Fact << "\n"
          << Text;
  }
}

} // namespace
