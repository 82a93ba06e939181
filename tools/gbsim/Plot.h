// The simulator's chart: return to player over the games, and the prize histogram (cairo).
#pragma once

#include <string>
#include <vector>

#include "tools/gbsim/Results.h"

bool DrawPlot(const std::vector<SGameResult>& results, const SSummary& summary,
              const std::string& path, std::string& error);
