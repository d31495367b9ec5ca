// A point for the tests of the crawl command's interrupts: with it on, an
// interrupt lands once the crawl's job has ended, before the command hears
// of the end, as a Ctrl-C or SIGTERM at that moment would.
#pragma once

namespace quarnel::cli {

void set_interrupt_at_job_end_for_testing(bool on);

}  // namespace quarnel::cli
