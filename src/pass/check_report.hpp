#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ghetto {

// How much a finding matters: kFine changes nothing, kWarning is worth a look, kStop means that
// tonight's night would stop, lose data or not run at all.
enum class Severity { kFine, kWarning, kStop };

// The three parts of the check, in the order they are shown.
enum class CheckPart { kGate, kNight, kHazards };

// One line of the check's report.
struct Finding {
  CheckPart part = CheckPart::kHazards;
  Severity severity = Severity::kFine;
  std::string id;       // a short name for scripts, e.g. "partial-record"
  std::string message;  // what was found
  std::string advice;   // what to do; empty when nothing needs doing
  // Figures behind the message, by name, for scripts ("records": 12, "stopCode": 2, ...).
  std::vector<std::pair<std::string, long long>> figures;
};

// Findings made afresh each time the report is written, by a walk over a file that makes too many
// of them to hold (one or two for each record of a player file of any size). Every walk tells the
// same findings, all of one part, while the file stays as it is.
class FindingWalk {
 public:
  virtual ~FindingWalk() = default;
  virtual void walk(const std::function<void(const Finding&)>& found) const = 0;
};

// The findings of one check of a game directory.
struct CheckReport {
  // A walk whose findings come after the first `after` findings held; stops and warnings are how
  // many it told when it was added.
  struct Walked {
    std::size_t after = 0;
    CheckPart part = CheckPart::kHazards;
    int stops = 0;
    int warnings = 0;
    std::shared_ptr<const FindingWalk> walk;
  };

  std::string directory;  // as the host names it; escaped where it is shown
  std::string moment;     // when the check ran, "YYYY-MM-DD HH:MM:SS"
  std::vector<Finding> findings;
  std::vector<Walked> walks;

  void add(CheckPart part, Severity severity, std::string id, std::string message,
           std::string advice = {}, std::vector<std::pair<std::string, long long>> figures = {}) {
    findings.push_back(
        {part, severity, std::move(id), std::move(message), std::move(advice), std::move(figures)});
  }
  // The walk's findings, in part, come here among those added.
  void addWalk(CheckPart part, std::shared_ptr<const FindingWalk> walk, int stops, int warnings) {
    walks.push_back({findings.size(), part, stops, warnings, std::move(walk)});
  }
  // Every finding in its order, the walks' in their places; of one part only when part is set.
  void forEach(const std::function<void(const Finding&)>& visit,
               std::optional<CheckPart> part = std::nullopt) const;
  // How many findings have the severity, the walks' included.
  int count(Severity severity) const;
  // 0 when every finding is fine, 1 with warnings only, 2 with a stop.
  int exitCode() const;
};

// One line a finding, grouped by part; in color only when asked to (a terminal).
void writeTextReport(const CheckReport& report, bool color, std::ostream& out);
// One JSON object with the same findings.
void writeJsonReport(const CheckReport& report, std::ostream& out);

const char* severityName(Severity severity);

}  // namespace ghetto
