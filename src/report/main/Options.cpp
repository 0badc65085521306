/*
 * Fills Given from one command's arguments, in order: an option is recognised only when the
 * command's Options mask holds its bit, so the same word can be an option for one command and
 * unknown for another. Options that take a value consume the next argument. After "--", every
 * argument is a file; before it, so is "-" and any argument not starting with '-'. Any refusal
 * returns CommandUsageError's Failure at once and leaves Given partly filled; a full pass returns
 * Parsed.
 */
#include "report/main/Commands.h"

#include "report/basics/Percent.h"

int ParseOptions(const Command& Of, const std::vector<std::string>& Arguments, Options* Given) {
  const std::string Name = Of.Name;
  const auto Takes = [&](unsigned Option) { return (Of.Options & Option) != 0; };
  bool Ended = false; // after "--"
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    if (Argument.empty())
      return CommandUsageError(Name,
                               Name + ": an empty argument names no file (- is standard input)");
    // Checked before the option is known, so an option followed by an empty argument reports its
    // missing value rather than reaching the empty-argument refusal at the top of the loop.
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (!Ended && Argument == "--") {
      Ended = true;
    } else if (!Ended && Takes(TakesOutput) && Argument == "-o") {
      if (!HasValue)
        return CommandUsageError(Name, Name + ": -o needs a file name");
      if (!Given->Output.empty())
        return CommandUsageError(Name, Name + ": -o given twice: one output");
      // Advancing Index here consumes the value, so the loop does not read it again as a file.
      Given->Output = Arguments[++Index];
    } else if (!Ended && Takes(TakesCompare) && Argument == "--compare") {
      Given->Compared = true;
    } else if (!Ended && Takes(TakesSides) && (Argument == "-a" || Argument == "-b")) {
      if (!HasValue)
        return CommandUsageError(Name, "compare: " + Argument + " needs a file name");
      (Argument == "-a" ? Given->SideA : Given->SideB).push_back(Arguments[++Index]);
    } else if (!Ended && Takes(TakesExplain) && Argument == "--explain") {
      Given->Explain = true;
    } else if (!Ended && Takes(TakesGate) && Argument == "--fail-above") {
      double Percent = 0;
      // ParsePercent's own checks plus the upper bound of 1000; Index advances only below, once
      // the value has passed and no earlier limit is held.
      if (!HasValue || !ParsePercent(Arguments[Index + 1], &Percent) || Percent > 1000)
        return CommandUsageError(
            Name, "compare: --fail-above needs a percentage from 0 to 1000, such as 5");
      if (Given->FailAbove)
        return CommandUsageError(Name, "compare: --fail-above given twice: one limit");
      Given->FailAbove = Percent;
      ++Index;
    } else if (!Ended && Takes(TakesQuestion) && Argument == "--question") {
      NamedQuestion Named;
      if (!HasValue || Given->Question || !ParseQuestion(Arguments[Index + 1], &Named))
        return CommandUsageError(Name, Name + ": --question takes one question: workers=N (1 to "
                                              "8) or row=BUFFERSIZE (256 to 65536)");
      Given->Question = Named;
      ++Index;
    } else if (!Ended && Takes(TakesProfile) && Argument == "--profile") {
      if (!HasValue)
        return CommandUsageError(Name, Name + ": --profile needs a recording's directory");
      if (!Given->Profile.empty())
        return CommandUsageError(Name, Name + ": --profile given twice: one profile");
      Given->Profile = Arguments[++Index];
    } else if (!Ended && Argument.size() > 1 && Argument[0] == '-') {
      return CommandUsageError(Name, Name + ": unknown option " + Argument);
    } else {
      Given->Files.push_back(Argument);
    }
  }
  return Parsed;
}
