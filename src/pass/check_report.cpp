/*
 * Goes through the findings of a check, counts them and writes them as text or as JSON. Both
 * writers take their findings from forEach, so held findings and those of the walks come out in
 * the same order; the text goes through them once for each part, the JSON once in all. The exit
 * code comes from the counts, which use the totals stored with each walk and so do not read its
 * file again.
 */
#include "pass/check_report.hpp"

#include "pass/program.hpp"
#include "text/json_text.hpp"

namespace ghetto {

namespace {

const char* partTitle(CheckPart part) {
  switch (part) {
    case CheckPart::kGate:
      return "The gate (ghettime.dat)";
    case CheckPart::kNight:
      return "Tonight's night, run on a copy in memory";
    case CheckPart::kHazards:
      return "Hazards no night reports";
  }
  return "";
}

// Short fixed words for the JSON, where partTitle gives the headings of the text report.
const char* partName(CheckPart part) {
  switch (part) {
    case CheckPart::kGate:
      return "gate";
    case CheckPart::kNight:
      return "night";
    case CheckPart::kHazards:
      return "hazards";
  }
  return "";
}

// Foreground colors of the terminal for each severity; 39 puts the terminal's own color back.
const char* colorOf(Severity severity) {
  switch (severity) {
    case Severity::kFine:
      return "\x1b[92m";
    case Severity::kWarning:
      return "\x1b[93m";
    case Severity::kStop:
      return "\x1b[91m";
  }
  return "";
}

}  // namespace

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::kFine:
      return "ok";
    case Severity::kWarning:
      return "warning";
    case Severity::kStop:
      return "stop";
  }
  return "";
}

// A walk comes before the finding whose index equals its after: with three findings and a walk at
// 2, the order is 0, 1, the walk, 2. The loop runs one step past the last finding to reach walks
// added at the end. It relies on walks being sorted by after, which addWalk ensures as long as
// findings only grow.
void CheckReport::forEach(const std::function<void(const Finding&)>& visit,
                          std::optional<CheckPart> part) const {
  auto walked = walks.begin();
  for (std::size_t i = 0; i <= findings.size(); ++i) {
    // A walk of another part is stepped over, not left in place; otherwise the walks behind it
    // would never be reached.
    for (; walked != walks.end() && walked->after == i; ++walked) {
      if (!part || walked->part == *part) walked->walk->walk(visit);
    }
    if (i < findings.size() && (!part || findings[i].part == *part)) visit(findings[i]);
  }
}

int CheckReport::count(Severity severity) const {
  int n = 0;
  for (const Finding& finding : findings) n += finding.severity == severity ? 1 : 0;
  for (const Walked& walked : walks) {
    n += severity == Severity::kStop      ? walked.stops
         : severity == Severity::kWarning ? walked.warnings
                                          : 0;
  }
  return n;
}

// A single stop outranks any number of warnings: 1 stop and 5 warnings give 2.
int CheckReport::exitCode() const {
  if (count(Severity::kStop) > 0) return 2;
  return count(Severity::kWarning) > 0 ? 1 : 0;
}

void writeTextReport(const CheckReport& report, bool color, std::ostream& out) {
  out << "ghetto-nightly --check of " << printableText(report.directory) << " at " << report.moment
      << "; nothing was changed.\n";
  for (const CheckPart part : {CheckPart::kGate, CheckPart::kNight, CheckPart::kHazards}) {
    out << '\n' << partTitle(part) << '\n';
    // Set anew for each part, so that a part without findings gets its own line saying so.
    bool any = false;
    report.forEach(
        [&](const Finding& finding) {
          any = true;
          std::string label = severityName(finding.severity);
          // Pads the label to 8 columns, one more than "warning", so the messages line up. It is
          // done before the color codes are added, since they would count toward the length.
          label.resize(8, ' ');
          out << "  " << (color ? colorOf(finding.severity) : "") << label
              << (color ? "\x1b[39m" : "") << finding.message;
          if (!finding.advice.empty()) out << " -> " << finding.advice;
          out << '\n';
        },
        part);
    if (!any) out << "  ok      nothing found\n";
  }
  const int stops = report.count(Severity::kStop);
  const int warnings = report.count(Severity::kWarning);
  out << "\n"
      << stops << (stops == 1 ? " stop, " : " stops, ") << warnings
      << (warnings == 1 ? " warning" : " warnings") << "; exit code " << report.exitCode() << ".\n";
  // Flushed here so that a failed write shows in the stream's state when the function returns.
  out.flush();
}

void writeJsonReport(const CheckReport& report, std::ostream& out) {
  out << "{\"directory\":" << jsonString(report.directory)
      << ",\"moment\":" << jsonString(report.moment) << ",\"exitCode\":" << report.exitCode()
      << ",\"findings\":[";
  // Lives outside the lambda because forEach calls that once for each finding; the comma goes
  // before every finding but the first.
  bool first = true;
  report.forEach([&](const Finding& finding) {
    out << (first ? "" : ",") << "{\"part\":" << jsonString(partName(finding.part))
        << ",\"severity\":" << jsonString(severityName(finding.severity))
        << ",\"id\":" << jsonString(finding.id) << ",\"message\":" << jsonString(finding.message)
        << ",\"advice\":" << jsonString(finding.advice) << ",\"figures\":{";
    for (std::size_t i = 0; i < finding.figures.size(); ++i) {
      out << (i == 0 ? "" : ",") << jsonString(finding.figures[i].first) << ':'
          << finding.figures[i].second;
    }
    out << "}}";
    first = false;
  });
  out << "]}\n";
  out.flush();
}

}  // namespace ghetto
