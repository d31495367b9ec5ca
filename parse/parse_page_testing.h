// A fault hook for the tests of the parse entry's panic guard: called once
// per page right after the extraction pass. Null (the default) does nothing.
#pragma once

namespace quarnel::parse {

void set_parse_fault_hook_for_testing(void (*hook)());

}  // namespace quarnel::parse
