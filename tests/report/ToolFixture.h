// A scratch directory for lockbench-report runs, removed after each test.
#pragma once

#include "../RunProgram.h"
#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class ReportTool : public testing::Test {
protected:
  std::string Directory;

  void SetUp() override {
    char Template[] = "/tmp/lockbench-report-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Directory = Template;
  }
  void TearDown() override {
    std::system(("rm -rf '" + Directory + "'").c_str());
  }

  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::string Path = Directory + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }

  // The whole of the file Name in the scratch directory, as the tool left it.
  std::string ReadBack(const std::string& Name) const {
    std::ifstream Stream(Directory + "/" + Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  }

  static ProgramResult Tool(std::vector<std::string> Arguments, const std::string& Stdin = "") {
    ProgramOptions Options;
    Options.Arguments = std::move(Arguments);
    Options.StdinPath = Stdin;
    return RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  }
};

// Recordings made of ScaledReport runs, as "record" leaves them.
class Samples : public ReportTool {
protected:
  // FirstRun: where in ScaledReport's runs it starts; a second recording of
  // the same Factor starts elsewhere, since no two runs hold the same report.
  std::string Recording(const std::string& Name, double Factor, int Runs, int FirstRun = 0) {
    const std::string Path = Directory + "/" + Name;
    mkdir(Path.c_str(), 0755);
    for (int Run = 0; Run < Runs; ++Run)
      WriteFile(Name + "/run-" + std::to_string(Run + 1) + ".txt",
                ScaledReport(Factor, FirstRun + Run));
    WriteFile(Name + "/machine.txt", "cpu: Example " + Name + "\nlogical_cpus: 2\n");
    return Path;
  }

  // A recording of programs taking turns, as record leaves it in rec/: a
  // folder per factor (1-p1, 2-p2, ...) of Runs good runs each. Its
  // machine.txt's lines go to *Machine too, when given, to be written again.
  std::string ProgramsRecording(const std::vector<double>& Factors, std::string* Machine = nullptr,
                                int Runs = 5) {
    const std::string Recorded = Directory + "/rec";
    mkdir(Recorded.c_str(), 0755);
    std::string Notes, Facts = "cpu: Example\n";
    for (std::size_t Program = 0; Program < Factors.size(); ++Program) {
      const std::string Number = std::to_string(Program + 1);
      const std::string Folder = Number + "-p" + Number;
      mkdir((Recorded + "/" + Folder).c_str(), 0755);
      Facts += "program_" + Number + "_folder: " + Folder + "\n";
      for (int Run = 0; Run < Runs; ++Run) {
        const std::string Name = Folder + "/run-" + std::to_string(Run + 1) + ".txt";
        WriteFile("rec/" + Name,
                  ScaledReport(Factors[Program], Runs * static_cast<int>(Program) + Run));
        Notes += Name + ": good: exit status 0, complete report\n";
      }
    }
    WriteFile("rec/runs.txt", Notes);
    WriteFile("rec/machine.txt", Facts);
    if (Machine != nullptr)
      *Machine = Facts;
    return Recorded;
  }
};
