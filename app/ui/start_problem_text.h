// Why a crawl reached no page, in the interface language: the reason the
// engine found (exporting::start_problem_of), worded as the console words it
// (exporting::start_problem_text), with the desktop's own way past a
// robots.txt refusal.
#pragma once

#include <string>

#include "core/records/crawl_facts.h"

namespace quarnel::app::ui {

// The robots.txt reason names the way past it by the configuration's labels
// ("choose “Ignore robots.txt” under Robots.txt ...").
std::string start_problem_text(const core::StartProblem& problem);

}  // namespace quarnel::app::ui
