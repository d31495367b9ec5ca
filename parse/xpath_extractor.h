// XPath extraction over a page's HTML text, read into libxml2's own HTML
// tree (its reader is forgiving where the HTML5 tree builder would differ;
// users write expressions against what browsers show, and both agree on
// ordinary pages). The reader never touches the network and loads no
// external entities; the document's own charset hints are ignored, as the
// text is already UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "parse/extraction_budget.h"

namespace quarnel::parse {

// The values of `expr` evaluated on `html`, in result order: a text node
// gives its text collapsed; an element gives the value of its attribute
// named exactly `attribute` (trimmed; nothing when absent) or, when
// `attribute` is empty, all text beneath it collapsed; an attribute node its
// value trimmed; a string, number or boolean result its XPath string form.
// Documents, comments and processing instructions give nothing.
//
// The error names the stage that failed: "parse error: {}" (the HTML),
// "Error parsing expression: {}" or "Error applying expression {}".
core::Result<std::vector<std::string>, std::string> evaluate_xpath(std::string_view html,
                                                                    std::string_view expr,
                                                                    std::string_view attribute);
// The same within the page's `budget`: an element's text is gathered only
// as far as its value may hold (parse/extraction_budget.h).
core::Result<std::vector<std::string>, std::string> evaluate_xpath(std::string_view html,
                                                                    std::string_view expr,
                                                                    std::string_view attribute,
                                                                    ExtractionBudget& budget);

}  // namespace quarnel::parse
